/* The font and the root certificate bundle, embedded at build time. */
#define BLOB(name, file)          \
  .section .rodata;               \
  .global name##_start;           \
  .balign 16;                     \
  name##_start:                   \
  .incbin file;                   \
  .global name##_end;             \
  name##_end:                     \
  .byte 0;                        \
  .previous

BLOB(wavelark_font, FONT_FILE)
BLOB(wavelark_ca_bundle, CA_FILE)

.section .note.GNU-stack,"",%progbits

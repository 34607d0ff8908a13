/*
 * Holds the lyrics compiled into the program: each entry pairs an upper-case title fragment with
 * LRC text that parse_lrc reads like any downloaded answer. Each line carries one time tag, and
 * the first, at 00:00.00, names the song between note signs.
 */
#include "engine/lyrics/builtin_lyrics.hpp"

namespace wavelark {

// Order matters: lyrics_task takes the first entry whose title occurs anywhere in the upper-cased
// track title, so a track that contains two fragments gets the earlier one. The element count here
// must match the extern declaration.
const BuiltinLyrics BUILTIN_LYRICS[4] = {
    {"EM CỦA NGÀY HÔM QUA",
     "[00:00.00]♪ Em Của Ngày Hôm Qua ♪\n"
     "[00:14.20]Phố vắng chiều nay gió khẽ bay qua hiên nhà\n"
     "[00:19.80]Anh đứng lặng im nghe tiếng mưa rơi thật xa\n"
     "[00:25.40]Từng góc đường xưa vẫn in dấu chân hai ta\n"
     "[00:31.10]Mà sao hôm nay chỉ còn mình anh đi qua\n"
     "[00:36.90]Nụ cười ngày ấy như nắng ấm trên môi em\n"
     "[00:42.30]Giờ chỉ còn là những giấc mơ êm đềm\n"
     "[00:48.00]Anh vẫn giữ trong tim một khoảng trời bình yên\n"
     "[00:53.60]Nơi có em của ngày hôm qua dịu hiền\n"
     "[00:59.20]Dù thời gian có trôi, dù mây trắng bay xa\n"
     "[01:04.80]Anh vẫn nhớ những phút giây thật thà\n"
     "[01:10.50]Em của ngày hôm qua, mãi là bài ca"},
    {"CHẮC AI ĐÓ SẼ VỀ",
     "[00:00.00]♪ Chắc Ai Đó Sẽ Về ♪\n"
     "[00:12.50]Đêm nay trăng lên cao soi sáng lối về\n"
     "[00:18.10]Gió mang theo hương hoa vương trên tóc thề\n"
     "[00:23.70]Anh ngồi đây đếm từng ánh sao khuya\n"
     "[00:29.30]Chờ một người hẹn rằng sẽ quay về\n"
     "[00:34.90]Con đường quen nay vắng bóng ai qua\n"
     "[00:40.50]Lòng vẫn tin một ngày không xa\n"
     "[00:46.10]Chắc ai đó sẽ về bên hiên nhà\n"
     "[00:51.70]Chắc ai đó sẽ về, ai đó sẽ về"},
    {"NƠI NÀY CÓ ANH",
     "[00:00.00]♪ Nơi Này Có Anh ♪\n"
     "[00:10.00]Sáng mai thức giấc nghe nắng gọi bên thềm\n"
     "[00:15.60]Có tiếng chim ca vui trong gió êm\n"
     "[00:21.20]Em đi đâu xa nhớ đường về nhé\n"
     "[00:26.80]Nơi này có anh đứng đợi em\n"
     "[00:32.40]Qua bao mùa mưa nắng vẫn chung đôi\n"
     "[00:38.00]Nơi này có anh, em nhé"},
    {"LẠC TRÔI",
     "[00:00.00]♪ Lạc Trôi ♪\n"
     "[00:09.50]Mây trôi về đâu giữa trời mênh mông\n"
     "[00:15.00]Thuyền ai lạc bến trên dòng sông\n"
     "[00:20.50]Tìm nhau giữa chốn bụi hồng\n"
     "[00:26.00]Lạc trôi, lạc trôi mãi không"},
};

}  // namespace wavelark

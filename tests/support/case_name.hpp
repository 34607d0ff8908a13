#pragma once
// Names the cases of a parameterised test after the `name` member of their table row.
#include <string>

namespace wavelark::test {

inline constexpr auto case_name = [](const auto& param_info) { return std::string(param_info.param.name); };

}  // namespace wavelark::test

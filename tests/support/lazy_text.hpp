#pragma once
// Text of a table row that is made only when its case runs. Tables of cases are built, and their
// rows copied several times, at the start of every test process: a body of megabytes written there
// costs every process, not just its own case.
#include <concepts>
#include <functional>
#include <string>
#include <utility>

namespace wavelark::test {

class LazyText {
public:
    LazyText(const char* text) : make_([kept = std::string(text)] { return kept; }) {}
    LazyText(std::string text) : make_([kept = std::move(text)] { return kept; }) {}
    template <class Make>
        requires std::is_invocable_r_v<std::string, Make>
    LazyText(Make make) : make_(std::move(make)) {}

    std::string text() const { return make_(); }

private:
    std::function<std::string()> make_;
};

}  // namespace wavelark::test

// The JSON scanner: checks JSON texts and finds their values exactly as their bytes stand, whole
// or while they are still arriving, without building them.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Moves i past the white space JSON allows around its tokens.
void skipSpace(std::string_view s, std::size_t& i);
// Moves i past one string (s[i] is its opening quote); false when it is no whole, valid string.
bool scanString(std::string_view s, std::size_t& i);
// Moves i past one value of any depth without recursion, so no body can exhaust the stack.
bool scanValue(std::string_view s, std::size_t& i);

// Gives the first value of a text, exactly as its bytes stand.
std::optional<std::string_view> firstJSONValue(std::string_view text);
// The check of one JSON value over a text that is still growing: step is given the text as far as
// it has come, always from its start, and goes on from where the last call stopped; final says the
// text is whole. more: the value has not ended yet within what is in.
enum class scanned { done, bad, more };
struct jsonScan {
    enum class at : unsigned char { value, valueOrClose, key, keyOrClose, keyText, colon, valueText, after };
    std::vector<char> open;
    at next = at::value;
    std::size_t i = 0;  // where the next step goes on; past the value once done
    bool utf8Elsewhere = false;  // the caller checks that the whole text is UTF-8
    scanned step(std::string_view text, bool final);

private:
    template <bool utf8>
    scanned stepAs(std::string_view text, bool final);
};
// The top-level members of a JSON object text, each as its raw value text (last one wins).
std::optional<std::map<std::string, std::string_view>> rawMembers(std::string_view objectText);

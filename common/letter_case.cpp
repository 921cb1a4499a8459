/*
 * Changes and compares letter case by plain ranges, with UpperKey as the one rule behind
 * UpperString and SameTextAnyCase. Bytes outside the two ranges pass unchanged.
 */
#include "common/letter_case.h"

std::string UpperString(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = UpperKey(c);
    return result;
}

char UpperKey(char key) { return key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key; }

std::string ProperCase(std::string_view text)
{
    std::string result(text);
    for (size_t i = 0; i < result.size(); ++i) {
        char& c = result[i];
        // The character before may already be changed, but blanks and hyphens never are. An
        // apostrophe starts no word: "mary-ann o'NEIL" becomes "Mary-Ann O'neil".
        const bool wordStart = i == 0 || result[i - 1] == ' ' || result[i - 1] == '-';
        if (wordStart) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

bool SameTextAnyCase(std::string_view a, std::string_view b)
{
    // Equal lengths keep b[i] in range below.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperKey(a[i]) != UpperKey(b[i]))
            return false;
    }
    return true;
}

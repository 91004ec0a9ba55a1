#pragma once

// NameOrder: folder entries in the order a file manager shows them, by the
// user's collation (LC_COLLATE). A name is read as parts: text, dots and
// runs of digits. Text compares by the collation with case set aside (so
// "Äpfel" comes before "clip9" where the locale says so, and "éaaa" before
// "Ézzz"), digits by their value ("clip9" before "clip10"); at the same
// place a dot comes before digits and digits before text, and a name that
// ends first comes first. Names equal by these rules (differing only in
// case or leading zeros) go by their bytes, so the order is total.

#include <locale.h>

#include <string>
#include <vector>

class NameOrder {
public:
    // The collation the environment names (LC_ALL, LC_COLLATE, LANG), as
    // the program's locale is set; "C" when that locale is not installed.
    NameOrder();
    // The collation of `locale` ("de_DE.UTF-8"); "C" when it is not installed.
    explicit NameOrder(const char* locale);
    ~NameOrder();
    NameOrder(const NameOrder&) = delete;
    NameOrder& operator=(const NameOrder&) = delete;

    // Sorts UTF-8 names.
    void Sort(std::vector<std::string>& names) const;

private:
    struct Key;
    Key KeyOf(const std::string& name) const;

    locale_t m_locale;
};

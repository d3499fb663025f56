/*
 * Turns a browser key press into one PC key by trying three sources in order: a plain Latin letter
 * in the typed character, a table of exact code names, then the last character of a letter or
 * digit code. The first match wins, and a press that matches nothing comes out as none.
 */
#include "webkeys.h"

namespace {

struct named {
    std::string_view code;
    pckey key;
};

constexpr named namedkeys[] = {
    {"F1", pckey::f1},
    {"F2", pckey::f2},
    {"F3", pckey::f3},
    {"F4", pckey::f4},
    {"F5", pckey::f5},
    {"F6", pckey::f6},
    {"F7", pckey::f7},
    {"F8", pckey::f8},
    {"F9", pckey::f9},
    {"F10", pckey::f10},
    {"F11", pckey::f11},
    {"F12", pckey::f12},
    {"Home", pckey::home},
    {"ArrowUp", pckey::up},
    {"PageUp", pckey::pageup},
    {"ArrowLeft", pckey::left},
    {"ArrowRight", pckey::right},
    {"End", pckey::end},
    {"ArrowDown", pckey::down},
    {"PageDown", pckey::pagedown},
    {"Insert", pckey::insert},
    {"Delete", pckey::del},
    {"Enter", pckey::enter},
    {"Backspace", pckey::backspace},
    {"Tab", pckey::tab},
    {"Escape", pckey::escape},
    {"Space", pckey(' ')},
    {"Minus", pckey('-')},
    {"Equal", pckey('=')},
    {"BracketLeft", pckey('[')},
    {"BracketRight", pckey(']')},
    {"Backslash", pckey('\\')},
    {"Semicolon", pckey(';')},
    {"Quote", pckey('\'')},
    {"Backquote", pckey('`')},
    {"Comma", pckey(',')},
    {"Period", pckey('.')},
    {"Slash", pckey('/')},
    {"Numpad0", pckey::pad0},
    {"Numpad1", pckey::pad1},
    {"Numpad2", pckey::pad2},
    {"Numpad3", pckey::pad3},
    {"Numpad4", pckey::pad4},
    {"Numpad5", pckey::pad5},
    {"Numpad6", pckey::pad6},
    {"Numpad7", pckey::pad7},
    {"Numpad8", pckey::pad8},
    {"Numpad9", pckey::pad9},
    {"NumpadDecimal", pckey::padperiod},
    {"NumpadEnter", pckey::padenter},
    {"NumpadDivide", pckey::paddivide},
    {"NumpadMultiply", pckey::padmultiply},
    {"NumpadSubtract", pckey::padminus},
    {"NumpadAdd", pckey::padplus},
};

// "KeyA".."KeyZ" and "Digit0".."Digit9": the character after the prefix.
pckey suffixed(std::string_view code, std::string_view prefix, char lo, char hi)
{
    // The exact length keeps back() off an empty code and turns away longer names that share the
    // prefix.
    if (code.size() != prefix.size() + 1 || code.substr(0, prefix.size()) != prefix)
        return pckey::none;
    char c = code.back();
    // Codes spell letters in capitals but the range is lower case: "KeyP" gives 'p', while "Key1"
    // becomes 'Q' and fails the range check.
    if (prefix == "Key")
        c = static_cast<char>(c - 'A' + 'a');
    return c >= lo && c <= hi ? static_cast<pckey>(c) : pckey::none;
}

}  // namespace

pckey webkey(std::string_view code, std::string_view key)
{
    // Names such as "Enter" and characters of several UTF-8 bytes, such as Cyrillic letters, are
    // longer than one and go by code instead.
    if (key.size() == 1) {
        char c = key[0];
        // Shift or Caps Lock makes this a capital; the key is the same, and webpress carries the
        // modifiers separately.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c >= 'a' && c <= 'z')
            return static_cast<pckey>(c);
    }
    for (const named& k : namedkeys)
        if (k.code == code)
            return k.key;
    if (pckey k = suffixed(code, "Key", 'a', 'z'); k != pckey::none)
        return k;
    // Shift+1 may arrive as "!" with "Digit1", and gives '1' here.
    return suffixed(code, "Digit", '0', '9');
}

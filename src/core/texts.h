// texts: every fixed text the programs print, in one place, so tests compare them
// exactly. Each array entry is printed with one output call, in order. The texts
// that carry the version are defined in texts.cpp, which alone is built with it
// (VELDRIFT_VERSION, the project's version in CMakeLists.txt).
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

// The version alone: what --version prints after a program's name, and what the
// sweep's lines carry.
extern const char* const versiontext;

// "VELDRIFT version V   by the VELDRIFT developers", then how to call veldrift.
extern const char* const usagetext[6];

// --help: the usage with the options and the keys.
inline constexpr const char* helptext[] = {
    "Usage: veldrift [OPTION...] PROGRAMFILE\n",
    "Animates the two-dimensional Turing machine that PROGRAMFILE sets up, in a\n",
    "window, in the terminal, or with keys from standard input and nothing shown.\n",
    "\n",
    "Options:\n",
    "  --speed N|max    start with a limit of N steps per second (max: no limit,\n",
    "                   the default)\n",
    "  --paused         start paused, as if p had been typed while the file loaded\n",
    "  --pause-at N     pause by itself when the step count reaches N\n",
    "  --watch          when PROGRAMFILE is saved again, load it afresh and start\n",
    "                   again from step 0 (the window and the terminal view)\n",
    "  --graphics kitty|sixel|blocks\n",
    "                   how the terminal view draws, where its guess is wrong\n",
    "  --rule TEXT      run the rule TEXT instead of a PROGRAMFILE: an ant's letters\n",
    "                   (LRRL), a turmite's notation ({{{1,2,0},{0,8,0}}}) or a rule\n",
    "                   name (Turmite_120080), as veldrift-rule reads them\n",
    "  --colors C0,C1,...  with --rule: the colours of its symbols (0 first)\n",
    "  --start X,Y,HEADING with --rule: where the machine starts (160,100,north)\n",
    "  -                as PROGRAMFILE: read the program from standard input (the\n",
    "                   keys then come from the terminal)\n",
    "  --help           this text\n",
    "  --version        the version\n",
    "  --               the end of the options: what follows is the file\n",
    "\n",
    "Keys:\n",
    "  p, P             pause; paused, resume\n",
    "  Esc              end the run; paused, resume\n",
    "  any other key    paused: exactly one step; running: ignored\n",
    "  F11, F12         the speed limit one rung down, up (1, 2, 5 ... 10,000,000\n",
    "                   steps per second, then none); the mouse wheel in the window\n",
    "  Shift+F11        one step back (the window and the terminal view)\n",
    "  Shift+F12        restart from step 0\n",
    "  Alt+F11          go to a step: type it, then Enter (Esc: no more)\n",
    "  Alt+F12          save the moment as NAME-STEPS.tm in this folder\n",
    "  Ctrl+Shift+F12   save the screen as a PNG in this folder (the window)\n",
    "  Ctrl+wheel       zoom the window's view; Ctrl+drag moves it;\n",
    "                   Ctrl+Shift+F11 the whole screen again\n",
    "  the mouse        paused, in the window: left paints (Shift: a block), right\n",
    "                   picks the colour, middle moves or turns the machine\n",
    "  Alt+Enter        full screen (the window)\n",
    "  Print Screen     save the screen as a PNG in this folder (the window)\n",
};
extern const char* const versionline;  // "veldrift V\n"
// After the line that says what is wrong with the options.
inline constexpr const char* tryhelp = "Try 'veldrift --help' for the options and the keys.\n";

extern const char* const bannerline1;  // "VELDRIFT  version V    by the VELDRIFT developers\n"
inline constexpr const char* missingfile = "file not found:  %s\n";  // with the name, escaped

inline constexpr const char* badcommand1 = "Turing machine initialization program error!\n";
inline constexpr const char* badcommand2 = "bad command: %s\n";
inline constexpr const char* baddirection1 = "Turing machine initialization program error:\n";
inline constexpr const char* baddirection2 = "bad direction command: %s %s\n";
inline constexpr const char* badtable1 = "Turing machine initialization program error:\n";
inline constexpr const char* badtable2 = "Check 'table' command(s) for proper syntax.\n";
// A read of the program file that failed, with the system's reason.
inline constexpr const char* readerror1 = "cannot read the program file: %s\n";

// After a loader error, where reading stopped: program file, line, column (1-based).
inline constexpr const char* heretext = "%s:%s:%s: here\n";

// The banner's second line: "1234 steps\n", "1 step\n".
std::string steptext(unsigned long long steps);

// A word from outside (a program file, a name, the command line) as it may be
// echoed to a terminal, so that it cannot send control sequences: control bytes
// (00h-1Fh, 7Fh), 8-bit C1 bytes, C1 controls encoded in UTF-8 (C2 80 - C2 9F)
// and bytes that are not well-formed UTF-8 become \x and two lower-case hex digits
// each; printable ASCII and printable UTF-8 characters stay as they are.
std::string escapeword(std::string_view w);

// A word as escapeword has it, cut after its first most bytes (at a character's
// start) with its length said: a program's message echoes what it was given, and a
// 10 MB line is no message.
std::string echoword(std::string_view w, size_t most = 400);

// fmt with each "%s" replaced, in order, by the next word escaped as above.
std::string formattext(const char* fmt, std::initializer_list<std::string_view> words);

// veldrift --rule: a rule typed on the command line as the program file text that
// runs it, as the rule tool writes it (veldrift-rule ant / turmite).
//
// The rule is a turmite's notation when it begins with "{", else an ant's letters;
// a rule name is taken for either. colors ("C0,C1,...", 0 first, each below 64 and
// each once) and start ("X,Y,HEADING") may be "" for the defaults.
#pragma once
#include <string>

bool programofrule(const std::string& rule, const std::string& colors, const std::string& start, std::string& text,
                   std::string& why);

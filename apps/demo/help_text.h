// help_text.h - the example host's --help text, its defaults filled in from
// the shared options' constants.
#ifndef DEMO_HELP_TEXT_H
#define DEMO_HELP_TEXT_H

#include <string>

namespace demo {

std::string HelpText();

} // namespace demo

#endif // DEMO_HELP_TEXT_H

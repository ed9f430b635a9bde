// The system's own words for a failure, as the tool's messages quote them: Windows' text for an
// error code there, strerror elsewhere.
#pragma once

#include <string>

#ifdef _WIN32
// Windows' text for `code`, without its trailing full stop or line break; "" when it has none.
std::string SystemText(unsigned long code);
// "error 5: Access denied": the code, then the system's text where it has one.
std::string CodeWithSystemText(unsigned long code);
#endif

// The system's text for its last failure: "Access denied (error 5)" on Windows, where the C
// library's text can mislead (a full disk reads "Invalid argument" under Wine), strerror elsewhere.
std::string LastSystemError();

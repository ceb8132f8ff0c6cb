#pragma once

#include <string>

namespace tastenmeister {

// The settings file as a first start writes it, and the same with the speed
// changed to 50.
inline const std::string kDefaultFile =
    "C:\\\r\n35\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\n";
inline const std::string kNewFile =
    "C:\\\r\n50\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\n";

}  // namespace tastenmeister

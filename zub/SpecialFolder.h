// Special folders by shell folder id: the places where shared and per-user
// data and documents live on this machine.
#pragma once

#include "zub/zub_export.h"

#include <string>

namespace Zub {

// Ids understood by GetSpecialFolder (the shell folder ids the SDK uses).
enum ESpecialFolder
{
    SPECIAL_FOLDER_APPDATA = 26,          // per-user application data
    SPECIAL_FOLDER_COMMON_APPDATA = 35,   // application data shared by all users
    SPECIAL_FOLDER_COMMON_DOCUMENTS = 46  // documents
};

// Path of the special folder without a trailing separator, or "" when the id
// is unknown or the folder cannot be determined:
//   26: $XDG_CONFIG_HOME, else $HOME/.config
//   35: the first entry of $XDG_DATA_DIRS, else /usr/local/share
//   46: the user's documents folder
// Relative paths in the XDG variables are ignored, as the XDG rules say.
ZUB_EXPORT std::string GetSpecialFolder(int folderId);

} // namespace Zub

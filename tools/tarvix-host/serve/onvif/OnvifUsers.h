// The ONVIF users of the simulated camera: "NAME:PASSWORD" lines in a file of the device root
// that only its owner may read. The password is kept as given: a PasswordDigest is checked by
// hashing the nonce, the created time and the password itself, so the camera must know it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace onvif {

struct OnvifUser {
    std::string name;
    std::string password;
};

// Where the users file lies under the device root.
std::string usersFilePath();

// "NAME:PASSWORD" as given on the command line; nothing when the name is empty or holds a blank,
// control byte or colon, or the password is empty or holds a control byte, or either is too long.
std::optional<OnvifUser> parseUser(const std::string& text);

// Adds the user to the file, or gives an existing user the new password. The file is written
// whole to a new file of mode 0600 and renamed over the old one. False when it cannot be written.
bool saveUser(const OnvifUser& user);

// Every user of the file.
std::vector<OnvifUser> users();

// The user's password from the file; nothing when there is no file or no such user.
std::optional<std::string> passwordOf(const std::string& name);

} // namespace onvif

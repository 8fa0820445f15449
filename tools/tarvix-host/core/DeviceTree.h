// The device tree a run uses: where it is, what it says under the options, what the options change.
#pragma once

#include <string>
#include <vector>

#include "ModuleConfigure.h"
#include "Options.h"
#include "ia_ioctrl.h"

// What the run is made of, read from the device tree and the options.
struct DeviceSetup {
    int deviceType;
    std::string model;
    std::string code;
    ModuleConfigure module;
    u32 schemeSum;
    std::vector<int> channels;
};

// $TARVIX_HOST_HOME/device (TARVIX_HOST_HOME defaults to $HOME/.tarvix-host), copied from the
// reference device tree when it is not there yet. Throws BadInput.
std::string preparedDefaultRoot();
// A fresh copy of the reference device tree in a new temporary directory, for the tour.
// Throws BadInput.
std::string temporaryRoot();
// Where the prompt keeps its line history: $TARVIX_HOST_HOME/history, "" without a home.
std::string promptHistoryFile();
// The root given with --root as an absolute path, "" when there is nothing at that path; throws
// BadInput when it is there but no readable directory. Nothing is created.
std::string checkedRoot(const std::string& dir);
// Whether dir is a directory with nothing in it.
bool isEmptyDirectory(const std::string& dir);
// A copy of the reference device tree made at dir (which must not exist yet, or be empty), with every
// directory the library writes to; its absolute path. Throws BadInput.
std::string copiedReferenceTree(const std::string& dir);

// Throws BadInput when the machine information or the module configuration cannot be read,
// no module fits the machine, or the channels do not fit the device type.
DeviceSetup readDevice(const std::string& root, const Options& options);
// The camera channels a device of this type has: 2 for the types with a thermal channel, else 1.
int deviceChannelCount(int deviceType);

// Writes --device-type and --model into the machine information and makes the directories
// the library writes to.
void applyToDevice(const std::string& root, const Options& options);

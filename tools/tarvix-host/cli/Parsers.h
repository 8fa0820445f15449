// The command line's commands: their rows and their parsers, by defining file.
#pragma once

#include <vector>

#include "Args.h"
#include "ChannelActions.h"
#include "Commands.h"

// The rows of the command line's commands, and of the program's own (help, quit), which the
// program's table lists last.
const std::vector<CommandRow>& cliCommandRows();
const std::vector<CommandRow>& programCommandRows();

// ParameterCommands.cpp
Action parseSet(const Args& args);
Action parseGet(const Args& args);
Action parseValue(const Args& args);
Action parseAll(const Args& args);
Action parseRange(const Args& args);
Action parseStatus(const Args& args);
Action parseCheck(const Args& args);
Action parseKeys(const Args& args);

// SettingsCommands.cpp
Action parseList(const Args& args);

// SchemeCommands.cpp
Action parseScheme(const Args& args);
Action parseMode(const Args& args);
Action parseFlush(const Args& args);
Action parseRestore(const Args& args);
Action parseRestoreAe(const Args& args);
Action parseResetLast(const Args& args);
Action parseFactoryReset(const Args& args);
Action parseFiles(const Args& args);

// StyleCommands.cpp
Action parseStyle(const Args& args);
Action parseUiSetting(const Args& args);
Action parseUiCommon(const Args& args);
Action parseUiLanguage(const Args& args);

// LensCommands.cpp
Action parseZoom(const Args& args);
Action parseFocus(const Args& args);
Action parseIris(const Args& args);
Action parseShutter(const Args& args);
Action parsePtz(const Args& args);
Action parseAfStat(const Args& args);
Action parseLensLock(const Args& args);

// LightCommands.cpp
Action parseIr(const Args& args);
Action parseWhite(const Args& args);
Action parseMirror(const Args& args);
Action parseBeaway(const Args& args);
Action parseDn(const Args& args);
Action parseWdr(const Args& args);

// StateCommands.cpp
Action parseInfo(const Args& args);
Action parseOffer(const Args& args);

// CameraCommands.cpp
Action parseDay(const Args& args);
Action parseNight(const Args& args);
Action parseLight(const Args& args);
Action parseFps(const Args& args);
Action parseClock(const Args& args);
Action parseWait(const Args& args);
Action parseTrace(const Args& args);

// ProgramCommands.cpp
Action parseHelp(const Args& args);
Action parseQuit(const Args& args);

/// \file
/// Image-adjust control interface of the image-signal-processor layer: the one call, its
/// options and the records it fills. C linkage, as the layer's interface is.
#pragma once

#include <cstdint>

/// The 32-bit unsigned integer of the interfaces.
typedef uint32_t u32;
/// The 32-bit signed integer of the layer's records.
typedef int32_t s32;

/// Layer commands. The codes are open-ended (fixed 32-bit underlying type): every key-command
/// table command and the lens commands are valid; the ones named here have records of their own.
enum ia_cmd_e : u32 {
    IA_CMD_SENSOR_CHECK = 2816,           ///< 0xb00, option 1 or 0, record sensor_check_st
    IA_CMD_UI_MIRROR = 2384,              ///< 0x950, the mirror mode
    IA_CMD_UI_SHUTTER_RESET = 8231,       ///< 0x2027, the shutter reset
    IA_CMD_DYNAMIC_PARAMS_CMDS_GET = 4112 ///< 0x1010, option 1, record ia_dynamic_params_cmds_st
};

/// The options of a layer call.
enum {
    IA_CMD_OPT_SET = 0,             ///< set the value
    IA_CMD_OPT_GET = 1,             ///< get the value
    IA_CMD_OPT_GET_PARAM_RNAGE = 2, ///< get the allowed values, record ia_dynamic_params_attr_st
    IA_CMD_OPT_CORRECT_PARAM = 3,   ///< correct the value in place to an allowed one
    IA_CMD_OPT_GET_EXEC_STATUS = 4, ///< get the command's execution status
};

/// Room of ia_dynamic_params_cmds_st::cmd_list.
#define IA_DYNAMIC_CMDS_MAX 16
/// Room of ia_dynamic_params_attr_st::item.
#define IA_DYNAMIC_ITEMS_MAX 64

/// The layer's dynamic commands: those whose allowed values change at run time.
typedef struct ia_dynamic_params_cmds_st {
    u32 cmd_cnt;                       ///< commands listed (the library reads at most 16)
    u32 cmd_list[IA_DYNAMIC_CMDS_MAX]; ///< the commands
} ia_dynamic_params_cmds_st;

/// The allowed values of a dynamic command.
typedef struct ia_dynamic_params_attr_st {
    s32 attr_type;                  ///< 0: the allowed values are listed in item
    s32 default_value;              ///< the default value
    s32 reserved0;                  ///< not used
    s32 reserved1;                  ///< not used
    u32 items_cnt;                  ///< values listed (the library reads at most 64)
    s32 item[IA_DYNAMIC_ITEMS_MAX]; ///< the values
} ia_dynamic_params_attr_st;

/// The day/night thresholds, sent as one record.
typedef struct dn_thr_st {
    u32 d2n_thr;        ///< day-to-night threshold
    u32 n2d_thr;        ///< night-to-day threshold
    u32 dn_sensitivity; ///< switching sensitivity
} dn_thr_st;

/// The day/night switching times, sent as one record.
typedef struct dn_time_st {
    u32 d2n_hour; ///< day to night, hour
    u32 d2n_min;  ///< day to night, minute
    u32 n2d_hour; ///< night to day, hour
    u32 n2d_min;  ///< night to day, minute
} dn_time_st;

/// A sensor check: three numbers and the layer's answer (ISensorController::SensorCheck).
typedef struct sensor_check_st {
    s32 a;      ///< first number
    s32 b;      ///< second number; 2 asks for a read
    s32 c;      ///< third number
    s32 answer; ///< the layer's answer to a read
} sensor_check_st;

static_assert(sizeof(ia_dynamic_params_cmds_st) == 68, "layer record layout");
static_assert(sizeof(ia_dynamic_params_attr_st) == 276, "layer record layout");

/// The layer's one call: command ia_cmd with option opt on data (the value or record of the
/// command). channel is the camera ID minus 1. Returns 0 on success. Supplied by the process
/// that loads libtarvix.so (on a camera the platform, here libtarvixsim.so); called from host
/// threads and the controller's worker thread.
extern "C" int ia_ioctrl_v2(int channel, ia_cmd_e ia_cmd, int opt, void* data);

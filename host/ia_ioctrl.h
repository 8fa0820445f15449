// Image-adjust control interface of the image-signal-processor layer: the one call, its
// options and the records it fills. C linkage, as the layer's interface is.
#pragma once

#include <cstdint>

typedef uint32_t u32;
typedef int32_t s32;

// Command codes are open-ended (fixed 32-bit underlying type): every key-command table command and the lens commands are valid.
enum ia_cmd_e : u32 {
    IA_CMD_SENSOR_CHECK = 2816,           // 0xb00, option 1 or 0, record sensor_check_st
    IA_CMD_UI_MIRROR = 2384,              // 0x950
    IA_CMD_UI_SHUTTER_RESET = 8231,       // 0x2027
    IA_CMD_DYNAMIC_PARAMS_CMDS_GET = 4112 // 0x1010, option 1, record ia_dynamic_params_cmds_st
};

enum {
    IA_CMD_OPT_SET = 0,
    IA_CMD_OPT_GET = 1,
    IA_CMD_OPT_GET_PARAM_RNAGE = 2,
    IA_CMD_OPT_CORRECT_PARAM = 3,
    IA_CMD_OPT_GET_EXEC_STATUS = 4,
};

#define IA_DYNAMIC_CMDS_MAX 16
#define IA_DYNAMIC_ITEMS_MAX 64

typedef struct ia_dynamic_params_cmds_st {
    u32 cmd_cnt;
    u32 cmd_list[IA_DYNAMIC_CMDS_MAX];
} ia_dynamic_params_cmds_st;

typedef struct ia_dynamic_params_attr_st {
    s32 attr_type; // 0: the allowed values are listed in item
    s32 default_value;
    s32 reserved0;
    s32 reserved1;
    u32 items_cnt;
    s32 item[IA_DYNAMIC_ITEMS_MAX];
} ia_dynamic_params_attr_st;

typedef struct dn_thr_st {
    u32 d2n_thr;
    u32 n2d_thr;
    u32 dn_sensitivity;
} dn_thr_st;

typedef struct dn_time_st {
    u32 d2n_hour;
    u32 d2n_min;
    u32 n2d_hour;
    u32 n2d_min;
} dn_time_st;

typedef struct sensor_check_st {
    s32 a;
    s32 b;
    s32 c;
    s32 answer;
} sensor_check_st;

static_assert(sizeof(ia_dynamic_params_cmds_st) == 68, "layer record layout");
static_assert(sizeof(ia_dynamic_params_attr_st) == 276, "layer record layout");

// channel is the camera ID minus 1. Returns 0 on success.
extern "C" int ia_ioctrl_v2(int channel, ia_cmd_e ia_cmd, int opt, void* data);

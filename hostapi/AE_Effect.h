// Records, selectors and flags of the effect command protocol.
#pragma once
#include "AE_Types.h"

typedef struct _PF_PrivateEffect* PF_ProgPtr;  // the host's handle of one effect instance
typedef void** PF_Handle;
typedef A_long PF_Cmd;
typedef A_long PF_ParamType;
typedef A_long PF_ParamFlags;
typedef A_long PF_ParamUIFlags;
typedef A_long PF_OutFlags;
typedef A_long PF_OutFlags2;
typedef A_long PF_Quality;
typedef A_long PF_ModeFlags;
typedef A_long PF_Field;
typedef A_long PF_TransferMode;
typedef A_long PF_ChannelMask;
typedef A_short PF_RenderOutputFlags;

// Selectors count up from 0, so their order is the protocol: PF_Cmd_RENDER is 11 and
// PF_Cmd_SMART_RENDER is 24. Inserting or removing one would shift all that follow.
enum : PF_Cmd {
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP,
  // Keeps number 2 occupied, so PF_Cmd_GLOBAL_SETDOWN stays at 3.
  PF_Cmd_UNUSED_0,
  PF_Cmd_GLOBAL_SETDOWN,
  PF_Cmd_PARAMS_SETUP,
  PF_Cmd_SEQUENCE_SETUP,
  PF_Cmd_SEQUENCE_RESETUP,
  PF_Cmd_SEQUENCE_FLATTEN,
  PF_Cmd_SEQUENCE_SETDOWN,
  PF_Cmd_DO_DIALOG,
  PF_Cmd_FRAME_SETUP,
  PF_Cmd_RENDER,
  PF_Cmd_FRAME_SETDOWN,
  PF_Cmd_USER_CHANGED_PARAM,
  PF_Cmd_UPDATE_PARAMS_UI,
  PF_Cmd_EVENT,
  PF_Cmd_GET_EXTERNAL_DEPENDENCIES,
  PF_Cmd_COMPLETELY_GENERAL,
  PF_Cmd_QUERY_DYNAMIC_FLAGS,
  PF_Cmd_AUDIO_RENDER,
  PF_Cmd_AUDIO_SETUP,
  PF_Cmd_AUDIO_SETDOWN,
  PF_Cmd_ARBITRARY_CALLBACK,
  PF_Cmd_SMART_PRE_RENDER,
  PF_Cmd_SMART_RENDER,
  // One past the last selector, which makes it the number of selectors, 25.
  PF_Cmd_NUM_CMDS
};

// Single bits for PF_OutData::out_flags, meant to be joined with |, as AEFX_SuiteScoper does when
// it adds the error message flag to those already set.
enum : PF_OutFlags {
  PF_OutFlag_NONE = 0,
  PF_OutFlag_DEEP_COLOR_AWARE = 1 << 25,
  PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1 << 26,
  PF_OutFlag_I_AM_OBSOLETE = 1 << 21,
  PF_OutFlag_DISPLAY_ERROR_MESSAGE = 1 << 8,
  PF_OutFlag_I_USE_SHUTTER_ANGLE = 1 << 15,
};
// These belong in out_flags2. The two sets are numbered independently, so a flag put in the wrong
// field would mean something else.
enum : PF_OutFlags2 {
  PF_OutFlag2_NONE = 0,
  PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 1 << 3,
  PF_OutFlag2_SUPPORTS_SMART_RENDER = 1 << 10,
  PF_OutFlag2_FLOAT_COLOR_AWARE = 1 << 12,
  PF_OutFlag2_AUTOMATIC_WIDE_TIME_INPUT = 1 << 17,
  PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1 << 27,
};

// Counted from PF_Param_LAYER at 0, so PF_Param_FLOAT_SLIDER is 10 and PF_Param_BUTTON is 15. The
// value tells which member of PF_ParamDefUnion is meaningful.
enum : PF_ParamType {
  PF_Param_RESERVED = -1,
  PF_Param_LAYER = 0,
  PF_Param_SLIDER,
  PF_Param_FIX_SLIDER,
  PF_Param_ANGLE,
  PF_Param_CHECKBOX,
  PF_Param_COLOR,
  PF_Param_POINT,
  PF_Param_POPUP,
  PF_Param_CUSTOM,
  PF_Param_NO_DATA,
  PF_Param_FLOAT_SLIDER,
  PF_Param_ARBITRARY_DATA,
  PF_Param_PATH,
  PF_Param_GROUP_START,
  PF_Param_GROUP_END,
  PF_Param_BUTTON,
};

enum : PF_ParamFlags {
  PF_ParamFlag_RESERVED1 = 1 << 0,
  PF_ParamFlag_CANNOT_TIME_VARY = 1 << 1,
  PF_ParamFlag_CANNOT_INTERP = 1 << 2,
  PF_ParamFlag_COLLAPSE_TWIRLY = 1 << 5,
  PF_ParamFlag_SUPERVISE = 1 << 6,
  // The same bit as PF_ParamFlag_COLLAPSE_TWIRLY, so setting one sets the other.
  PF_ParamFlag_START_COLLAPSED = PF_ParamFlag_COLLAPSE_TWIRLY,
  PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS = 1 << 7,
  // Shares bit 7 with PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS; the parameter's type decides which
  // meaning applies.
  PF_ParamFlag_LAYER_PARAM_IS_TRACKMATTE = 1 << 7,
  PF_ParamFlag_EXCLUDE_FROM_HAVE_INPUTS_CHANGED = 1 << 8,
  PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN = 1 << 9,
};

// Bits for ui_flags. They overlap in value with PF_ParamFlags, which go in flags, and both are
// A_long underneath, so take care not to swap the fields.
enum : PF_ParamUIFlags {
  PF_PUI_NONE = 0,
  PF_PUI_TOPIC = 1 << 0,
  PF_PUI_CONTROL = 1 << 1,
  PF_PUI_STD_CONTROL_ONLY = 1 << 2,
  PF_PUI_NO_ECW_UI = 1 << 3,
  PF_PUI_ECW_SEPARATOR = 1 << 4,
  PF_PUI_DISABLED = 1 << 5,
  PF_PUI_DONT_ERASE_TOPIC = 1 << 6,
  PF_PUI_DONT_ERASE_CONTROL = 1 << 7,
  PF_PUI_RADIO_BUTTON = 1 << 8,
  PF_PUI_INVISIBLE = 1 << 9,
};

// The value is the number of decimals shown: PF_Precision_HUNDREDTHS is 2, so 1.5 appears as 1.50.
enum : A_short {
  PF_Precision_INTEGER = 0,
  PF_Precision_TENTHS = 1,
  PF_Precision_HUNDREDTHS = 2,
  PF_Precision_THOUSANDTHS = 3,
  PF_Precision_TEN_THOUSANDTHS = 4,
};
enum : A_short { PF_ValueDisplayFlag_NONE = 0, PF_ValueDisplayFlag_PERCENT = 1 << 0, PF_ValueDisplayFlag_PIXEL = 1 << 1 };

enum : PF_Quality { PF_Quality_LO = 0, PF_Quality_HI = 1 };
// Tells the host whether the source's colours are already multiplied by its alpha.
enum : PF_ModeFlags { PF_MF_Alpha_PREMUL = 0, PF_MF_Alpha_STRAIGHT = 1 };
enum : PF_Field { PF_Field_FRAME = 0, PF_Field_UPPER = 1, PF_Field_LOWER = 2 };
enum : PF_TransferMode {
  PF_Xfer_NONE = 0,
  PF_Xfer_COPY = 1,
  PF_Xfer_IN_FRONT = 2,
  PF_Xfer_BEHIND = 3,
  PF_Xfer_MULTIPLY_NOT_ALPHA = 19,
};
// One bit per channel, and PF_ChannelMask_ARGB is all of them: 1 + 2 + 4 + 8 = 15, or 0xF.
enum : PF_ChannelMask {
  PF_ChannelMask_ALPHA = 0x1,
  PF_ChannelMask_RED = 0x2,
  PF_ChannelMask_GREEN = 0x4,
  PF_ChannelMask_BLUE = 0x8,
  PF_ChannelMask_ARGB = 0xF,
};
enum : PF_RenderOutputFlags { PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS = 0x1, PF_RenderOutputFlag_GPU_RENDER_POSSIBLE = 0x2 };

// Host application ids (appl_id), four characters.
constexpr A_long PF_ApplId_AfterEffects = PF_FourCC('F', 'X', 'T', 'C');
// Compared with PF_InData::appl_id to tell the hosts apart.
constexpr A_long PF_ApplId_Premiere = PF_FourCC('P', 'r', 'M', 'r');
constexpr A_long PF_Kind_Effect = PF_FourCC('e', 'F', 'K', 'T');

// Lengths without the terminating zero. The buffers are one longer: name has 32 characters for 31,
// and return_msg has 256 for 255.
enum : A_long { PF_MAX_EFFECT_NAME_LEN = 31, PF_MAX_PARAM_NAME_LEN = 31, PF_MAX_EFFECT_MSG_LEN = 255 };

// Describes pixels held elsewhere. Assigning one world to another copies the data pointer, so both
// then refer to the same pixels and must not both be disposed.
struct PF_EffectWorld {
  A_long reserved0;
  A_long reserved1;
  A_long world_flags;
  void* data;
  // Bytes from one row to the next, so row y starts at data + y * rowbytes. Rows can carry
  // padding, so do not work this out from width.
  A_long rowbytes;
  A_long width;
  A_long height;
  PF_UnionableRect extent_hint;
  void* platform_ref;  // the host's own bookkeeping
  A_long reserved_long1;
  void* reserved_long4;
  PF_RationalScale pix_aspect_ratio;
  void* reserved_long2;
  // Position of this buffer relative to the layer. Worlds with different origins have to be
  // aligned by the difference, as composeFrame does for the input and output.
  A_long origin_x;
  A_long origin_y;
  A_long reserved_long3;
  A_long dephault;
};
typedef PF_EffectWorld PF_LayerDef;

struct PF_CompositeMode {
  PF_TransferMode xfer;
  A_long rand_seed;
  A_u_char opacity;
  PF_Boolean rgb_only;
  A_u_short opacitySu;
};

// Holds the world record by value, though its pixels are still shared with the world it was copied
// from.
struct PF_MaskWorld {
  PF_EffectWorld mask;
  PF_Point offset;
  A_long what_is_mask;
};

// Parameter definitions.
struct PF_FloatSliderDef {
  PF_FpLong value;
  PF_FpLong phase;
  A_char value_str[32];
  // Limits on the value itself. The slider limits below cover just the range that can be dragged,
  // so a typed value may lie outside those but not outside these.
  PF_FpShort valid_min, valid_max;
  PF_FpShort slider_min, slider_max;
  PF_FpLong dephault;
  // Takes a PF_Precision value; display_flags takes the PF_ValueDisplayFlag bits.
  A_short precision;
  A_short display_flags;
  A_long fs_flags;
  PF_FpShort curve_tolerance;
  PF_Boolean useExponent;
  PF_FpShort exponent;
};
struct PF_PopupDef {
  // Choices count from 1, so the first entry is 1 and 0 is no choice.
  A_long value;
  A_short num_choices;
  A_short dephault;
  // One string with the entries separated by |, and num_choices has to agree with it.
  union { const A_char* namesptr; } u;
};
struct PF_CheckBoxDef {
  A_long value;
  A_long reserved;
  PF_Boolean dephault;
  A_char reserved1;
  A_short reserved2;
  union { const A_char* nameptr; } u;
};
struct PF_ColorDef {
  PF_Pixel value;
  PF_Pixel dephault;
};
struct PF_AngleDef {
  PF_Fixed value;
  PF_Fixed dephault;
  PF_Fixed valid_min, valid_max;
};
struct PF_ButtonDef {
  A_long value;
  A_long reserved;
  PF_ParamFlags reserved1;
  union { const A_char* namesptr; } u;
};

// The members share storage, so read just the one that matches param_type. Reading fs_d on a
// checkbox would interpret its bytes as a double.
union PF_ParamDefUnion {
  PF_LayerDef ld;
  PF_FloatSliderDef fs_d;
  PF_PopupDef pd;
  PF_CheckBoxDef bd;
  PF_ColorDef cd;
  PF_AngleDef ad;
  PF_ButtonDef button_d;
};

struct PF_ParamDef {
  // Two names for one A_long, so writing change_flags overwrites id.
  union { A_long id; A_long change_flags; } uu;
  PF_ParamUIFlags ui_flags;
  A_short ui_width;
  A_short ui_height;
  PF_ParamType param_type;
  A_char name[32];
  PF_ParamFlags flags;
  A_long unused;
  PF_ParamDefUnion u;
};
typedef PF_ParamDef* PF_ParamDefPtr;
// An array of pointers to definitions, not an array of definitions; CheckedOutParams keeps both
// because checkout fills records and this form needs pointers.
typedef PF_ParamDef** PF_ParamList;

// Only pointers to these are needed below, so a forward declaration is enough here.
struct SPBasicSuite;
struct PF_UtilCallbacks;

// A successful checkout_param must be matched by a checkin_param on the same record.
struct PF_InteractCallbacks {
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                           A_u_long time_scale, PF_ParamDef* param);
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
  PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
};

struct PF_InData {
  PF_InteractCallbacks inter;
  PF_UtilCallbacks* utils;
  PF_ProgPtr effect_ref;
  PF_Quality quality;
  struct { A_short major; A_short minor; } version;
  A_long serial_num;
  A_long appl_id;
  A_long num_params;
  A_long reserved;
  A_long what_cpu;
  A_long what_fpu;
  // Times are counted in units of 1 / time_scale seconds: current_time 48 with time_scale 24 is
  // second 2. They mean nothing without that scale.
  A_long current_time;
  A_long time_step;
  A_long total_time;
  A_long local_time_step;
  A_u_long time_scale;
  PF_Field field;
  PF_Fixed shutter_angle;
  A_long width;
  A_long height;
  PF_Rect extent_hint;
  A_long output_origin_x;
  A_long output_origin_y;
  // The resolution factor as a fraction, 1/2 at half resolution. Distances given in full-size
  // pixels have to be multiplied by it before they are used on the buffers.
  PF_RationalScale downsample_x;
  PF_RationalScale downsample_y;
  PF_RationalScale pixel_aspect_ratio;
  A_long in_flags;
  PF_Handle global_data;
  PF_Handle sequence_data;
  PF_Handle frame_data;
  // The suite broker, from which AEGP_SuiteHandler and AEFX_SuiteScoper acquire their suites.
  SPBasicSuite* pica_basicP;
  A_long pre_effect_source_origin_x;
  A_long pre_effect_source_origin_y;
  PF_Fixed shutter_phase;
};

// What the effect hands back from a command. Flags are added with |= where others may already have
// been set.
struct PF_OutData {
  A_u_long my_version;
  A_char name[32];
  PF_Handle global_data;
  A_long num_params;
  PF_Handle sequence_data;
  A_long flat_sdata_size;
  PF_Handle frame_data;
  A_long width;
  A_long height;
  PF_Point origin;
  PF_OutFlags out_flags;
  // Shown to the user when PF_OutFlag_DISPLAY_ERROR_MESSAGE is set, and must be zero-terminated
  // within its 256 characters.
  A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
  A_long start_sampL;
  A_long dur_sampL;
  PF_OutFlags2 out_flags2;
};

struct PF_ANSICallbacks {
  A_FpLong (*atan)(A_FpLong);
  A_FpLong (*atan2)(A_FpLong y, A_FpLong x);
  A_FpLong (*ceil)(A_FpLong);
  A_FpLong (*cos)(A_FpLong);
  A_FpLong (*exp)(A_FpLong);
  A_FpLong (*fabs)(A_FpLong);
  A_FpLong (*floor)(A_FpLong);
  A_FpLong (*fmod)(A_FpLong x, A_FpLong y);
  A_FpLong (*hypot)(A_FpLong x, A_FpLong y);
  A_FpLong (*log)(A_FpLong);
  A_FpLong (*log10)(A_FpLong);
  A_FpLong (*pow)(A_FpLong x, A_FpLong y);
  A_FpLong (*sin)(A_FpLong);
  A_FpLong (*sqrt)(A_FpLong);
  A_FpLong (*tan)(A_FpLong);
  int (*sprintf)(A_char*, const A_char*, ...);
  A_char* (*strcpy)(A_char*, const A_char*);
  A_FpLong (*asin)(A_FpLong);
  A_FpLong (*acos)(A_FpLong);
};

// Reached through in_data->utils. A null rectangle stands for the whole world in copy and fill.
struct PF_UtilCallbacks {
  PF_Err (*copy)(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r, PF_Rect* dst_r);
  PF_Err (*fill)(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect, PF_EffectWorld* world);
  PF_Err (*transform_world)(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags m_flags, PF_Field field,
                            const PF_EffectWorld* src_world, const PF_CompositeMode* comp_mode,
                            const PF_MaskWorld* mask_world0, const PF_FloatMatrix* matrices, A_long num_matrices,
                            PF_Boolean src2dst_matrix, const PF_Rect* dest_rect, PF_EffectWorld* dst_world);
  // Held by value, so the math calls are reached as utils->ansi.sin and so on, without acquiring a
  // suite.
  PF_ANSICallbacks ansi;
};

// Registration.
typedef void* PF_PluginDataPtr;
typedef PF_Err (*PF_PluginDataCB)(PF_PluginDataPtr inPtr, const A_u_char* inNameZ, const A_u_char* inMatchNameZ,
                                  const A_u_char* inCategoryZ, const A_u_char* inEntryPointNameZ, A_long inType,
                                  A_long inAEVersionMajor, A_long inAEVersionMinor, A_long inReservedInfo);

// Extra records of the commands.
struct PF_UserChangedParamExtra { PF_ParamIndex param_index; };

// The host's request and the effect's own layer checkout use the same record, which lets
// SmartPreRender copy the first, change the channel mask and pass it on.
struct PF_RenderRequest {
  PF_LRect rect;
  PF_Field field;
  PF_ChannelMask channel_mask;
  PF_Boolean preserve_rgb_of_zero_alpha;
  char unused[3];
  A_long reserved[4];
};
struct PF_CheckoutResult {
  // What this request yields; max_result_rect is the most the layer could yield for any request.
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_RationalScale par;
  A_long solid;
  PF_Boolean reservedB[3];
  A_long ref_width;
  A_long ref_height;
  A_long reserved[6];
};
struct PF_PreRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
  const void* gpu_data;
  A_long what_gpu;
  A_u_long device_index;
};
// Lets the host free pre_render_data with the effect's own code, since the host does not know how
// it was allocated.
typedef void (*PF_DeletePreRenderDataFunc)(void* pre_render_data);
// The pre_render_data set here comes back in PF_SmartRenderInput, which is how results travel from
// the first command to the second.
struct PF_PreRenderOutput {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_Boolean solid;
  PF_Boolean reserved;
  PF_RenderOutputFlags flags;
  void* pre_render_data;
  PF_DeletePreRenderDataFunc delete_pre_render_data_func;
};
struct PF_PreRenderCallbacks {
  // checkout_idL is chosen by the effect and names this checkout later. Two layers checked out in
  // one pre-render need different ids.
  PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                           const PF_RenderRequest* req, A_long what_time, A_long time_step, A_u_long time_scale,
                           PF_CheckoutResult* checkout_result);
};
struct PF_PreRenderExtra {
  PF_PreRenderInput* input;
  PF_PreRenderOutput* output;
  PF_PreRenderCallbacks* cb;
};
struct PF_SmartRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
  void* pre_render_data;
};
struct PF_SmartRenderCallbacks {
  // Takes the id used in checkout_layer, not a parameter index. SmartRender also handles a null
  // world coming back here.
  PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL, PF_EffectWorld** pixels);
  PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL);
  PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};
struct PF_SmartRenderExtra {
  PF_SmartRenderInput* input;
  PF_SmartRenderCallbacks* cb;
};

// Text outline paths.
typedef struct _PF_PathOutline* PF_PathOutlinePtr;
struct PF_PathVertex {
  PF_FpLong x, y;
  PF_FpLong tan_in_x, tan_in_y;
  PF_FpLong tan_out_x, tan_out_y;
};

#if defined(_WIN32)
// extern "C" keeps the function's name unmangled, so the host can find the entry point by name in
// the built library.
#define PF_EXPORT extern "C" __declspec(dllexport)
#else
// Keeps the symbol visible even when the build hides symbols by default.
#define PF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Function tables of the host suites, each acquired by name and version.
#pragma once
#include "AE_Effect.h"

// Pointers to structs that are left undefined: they can be passed around but not looked into, and
// as distinct types the compiler rejects a layer handle where a comp handle is expected.
typedef struct _AEGP_LayerOpaque* AEGP_LayerH;
typedef struct _AEGP_CompOpaque* AEGP_CompH;
typedef struct _AEGP_EffectRefOpaque* AEGP_EffectRefH;
typedef struct _AEGP_StreamRefOpaque* AEGP_StreamRefH;
typedef struct _AEGP_TextOutlinesOpaque* AEGP_TextOutlinesH;

typedef A_long AEGP_LayerFlags;
typedef A_long AEGP_CompFlags;
typedef A_long AEGP_ObjectType;
typedef A_long AEGP_LayerStream;
typedef A_long AEGP_LTimeMode;
typedef A_long AEGP_StreamType;
typedef A_long AEGP_DynStreamFlags;
typedef A_u_long A_HandleSize;

// Bits to test with &, since a layer can have several at once.
enum : AEGP_LayerFlags {
  AEGP_LayerFlag_NONE = 0,
  AEGP_LayerFlag_VIDEO_ACTIVE = 0x1,
  AEGP_LayerFlag_AUDIO_ACTIVE = 0x2,
  AEGP_LayerFlag_EFFECTS_ACTIVE = 0x4,
  AEGP_LayerFlag_MOTION_BLUR = 0x8,
};
enum : AEGP_CompFlags { AEGP_CompFlag_SHOW_ALL_SHY = 0x1, AEGP_CompFlag_ENABLE_MOTION_BLUR = 0x8 };
// Plain values to compare with ==, not bits: AEGP_ObjectType_TEXT is 3, which as a mask would also
// match 1 and 2. AEGP_ObjectType_AV is 0, so a zeroed variable reads as an AV layer.
enum : AEGP_ObjectType {
  AEGP_ObjectType_NONE = -1,
  AEGP_ObjectType_AV = 0,
  AEGP_ObjectType_LIGHT = 1,
  AEGP_ObjectType_CAMERA = 2,
  AEGP_ObjectType_TEXT = 3,
  AEGP_ObjectType_VECTOR = 4,
};
// The numbers are not continuous: AEGP_LayerStream_OPACITY is 5 and 4 has no name here, so do not
// loop over the range.
enum : AEGP_LayerStream {
  AEGP_LayerStream_ANCHORPOINT = 0,
  AEGP_LayerStream_POSITION = 1,
  AEGP_LayerStream_SCALE = 2,
  AEGP_LayerStream_ROTATION = 3,
  AEGP_LayerStream_OPACITY = 5,
};
// Tells the host which clock the accompanying A_Time is on. The same value can be a different
// moment in each when the layer does not start at zero or is stretched.
enum : AEGP_LTimeMode { AEGP_LTimeMode_LayerTime = 0, AEGP_LTimeMode_CompTime = 1 };
// Tells which member of AEGP_StreamVal2 holds the value: one_d for AEGP_StreamType_OneD, color for
// AEGP_StreamType_COLOR, and two_d or three_d for the matching types, spatial or not.
enum : AEGP_StreamType {
  AEGP_StreamType_NO_DATA = 0,
  AEGP_StreamType_ThreeD_SPATIAL,
  AEGP_StreamType_ThreeD,
  AEGP_StreamType_TwoD_SPATIAL,
  AEGP_StreamType_TwoD,
  AEGP_StreamType_OneD,
  AEGP_StreamType_COLOR,
};
// Bits, but AEGP_SetDynamicStreamFlag takes them one at a time, as its one_flag argument says.
enum : AEGP_DynStreamFlags {
  AEGP_DynStreamFlag_ACTIVE_EYEBALL = 0x1,
  AEGP_DynStreamFlag_HIDDEN = 0x2,
  AEGP_DynStreamFlag_DISABLED = 0x4,
};

typedef A_FpLong AEGP_OneDVal;
struct AEGP_TwoDVal { A_FpLong x, y; };
struct AEGP_ThreeDVal { A_FpLong x, y, z; };
struct AEGP_ColorVal { A_FpLong alpha, red, green, blue; };
// The members overlap, so the stream's type has to be known before reading. one_d lies over the
// first number of the others: x, or alpha in a colour.
union AEGP_StreamVal2 {
  AEGP_ThreeDVal three_d;
  AEGP_TwoDVal two_d;
  AEGP_OneDVal one_d;
  AEGP_ColorVal color;
};
// Pairs a value with the stream it belongs to, the form AEGP_SetStreamValue takes.
struct AEGP_StreamValue2 {
  AEGP_StreamRefH streamH;
  AEGP_StreamVal2 val;
};

// "PF ANSI Suite" version 1: the same table as utils->ansi
typedef PF_ANSICallbacks PF_ANSICallbacksSuite1;

// "PF World Suite" version 2
struct PF_WorldSuite2 {
  // Fills in a record the caller provides and allocates its pixels, which have to be released with
  // PF_DisposeWorld. A non-zero clear_pixB asks for the pixels to start out cleared.
  PF_Err (*PF_NewWorld)(PF_ProgPtr effect_ref, A_long widthL, A_long heightL, PF_Boolean clear_pixB,
                        PF_PixelFormat pixel_format, PF_EffectWorld* worldP);
  PF_Err (*PF_DisposeWorld)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP);
  // The format is obtained by this call because PF_EffectWorld has no field for it; composeFrame
  // uses it to give its temporary worlds the output's format.
  PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* worldP, PF_PixelFormat* pixel_formatP);
};

// "PF Handle Suite" version 2
struct PF_HandleSuite2 {
  // The size is in bytes. The handle is not the data's address: lock it to get a pointer, unlock
  // it when done and dispose it in the end.
  PF_Handle (*host_new_handle)(A_HandleSize size);
  void* (*host_lock_handle)(PF_Handle pf_handle);
  void (*host_unlock_handle)(PF_Handle pf_handle);
  void (*host_dispose_handle)(PF_Handle pf_handle);
  A_HandleSize (*host_get_handle_size)(PF_Handle pf_handle);
};

// "AEGP Iterate Suite" version 1
struct AEGP_IterateSuite1 {
  A_Err (*AEGP_GetNumThreads)(A_long* num_threadsPL);
  // Calls fn_func once for each i from 0 to iterationsL - 1, possibly on several threads at once
  // and in no fixed order. All calls share refconPV, so writes through it must be kept apart, for
  // example by i or by thread_indexL.
  A_Err (*AEGP_IterateGeneric)(A_long iterationsL, void* refconPV,
                               A_Err (*fn_func)(void* refconPV, A_long thread_indexL, A_long i, A_long iterationsL));
};

// "PF World Transform Suite" version 1
struct PF_WorldTransformSuite1 {
  // Composites src_rec of the source onto the destination with its corner at dest_x, dest_y. The
  // mask may be null, which leaves the transfer unmasked; composeFrame uses both forms.
  PF_Err (*transfer_rect)(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags m_flags, PF_Field field,
                          const PF_Rect* src_rec, const PF_EffectWorld* src_world, const PF_CompositeMode* comp_mode,
                          const PF_MaskWorld* mask_world0, A_long dest_x, A_long dest_y, PF_EffectWorld* dst_world);
};

// "PF ColorParamSuite" version 1
struct PF_ColorParamSuite1 {
  // Reads the colour as floating point, which keeps precision that the 8-bit PF_ColorDef value
  // cannot carry.
  PF_Err (*PF_GetFloatingPointColorFromColorDef)(PF_ProgPtr effect_ref, const PF_ParamDef* color_param_def,
                                                 PF_PixelFloat* floating_point_colorP);
};

// "PF Param Utils Suite" version 3
struct PF_ParamUtilsSuite3 {
  // Passes changes made to a parameter's interface state on to the host's panel.
  PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* defP);
};

// "PF Path Data Suite" version 1
struct PF_PathDataSuite1 {
  // An open path has no segment joining its last vertex to its first, so ask this before closing a
  // contour.
  PF_Err (*PF_PathIsOpen)(PF_ProgPtr effect_ref, PF_PathOutlinePtr pathP, PF_Boolean* openPB);
  // Counts segments, not vertices. An open path has one more vertex than segments: 3 segments join
  // 4 vertices.
  PF_Err (*PF_PathNumSegments)(PF_ProgPtr effect_ref, PF_PathOutlinePtr pathP, A_long* num_segmentsPL);
  PF_Err (*PF_PathVertexInfo)(PF_ProgPtr effect_ref, PF_PathOutlinePtr pathP, A_long which_pointL,
                              PF_PathVertex* vertexP);
};

// "AEGP PF Interface Suite" version 1
struct AEGP_PFInterfaceSuite1 {
  // Gives the layer the effect is applied to, which is how an effect gets from its effect_ref to
  // the AEGP layer calls.
  A_Err (*AEGP_GetEffectLayer)(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH);
  // New in the name means the caller owns the result and has to give it back with
  // AEGP_DisposeEffect.
  A_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID aegp_plugin_id, PF_ProgPtr effect_ref,
                                      AEGP_EffectRefH* effectPH);
  // Takes a time as value and scale, the way PF_InData carries current_time and time_scale, and
  // returns an A_Time on the composition's clock.
  A_Err (*AEGP_ConvertEffectToCompTime)(PF_ProgPtr effect_ref, A_long what_timeL, A_u_long time_scaleLu,
                                        A_Time* comp_timePT);
};

// "AEGP Layer Suite" versions 11 and 13 carry the same calls here.
#define PV_AEGP_LAYER_SUITE_CALLS                                                                   \
  A_Err (*AEGP_GetLayerObjectType)(AEGP_LayerH layerH, AEGP_ObjectType* object_type);              \
  A_Err (*AEGP_GetLayerFlags)(AEGP_LayerH layerH, AEGP_LayerFlags* layer_flagsP);                  \
  A_Err (*AEGP_GetLayerParentComp)(AEGP_LayerH layerH, AEGP_CompH* compPH);                        \
  A_Err (*AEGP_ConvertLayerToCompTime)(AEGP_LayerH layerH, const A_Time* layer_timePT,             \
                                       A_Time* comp_timePT);                                        \
  A_Err (*AEGP_GetLayerToWorldXform)(AEGP_LayerH aegp_layerH, const A_Time* comp_timeP,            \
                                     A_Matrix4* transform);
// The macro gives both versions the same members, yet they are separate types, so a table acquired
// as one version cannot be passed as the other by accident.
struct AEGP_LayerSuite11 { PV_AEGP_LAYER_SUITE_CALLS };
struct AEGP_LayerSuite13 { PV_AEGP_LAYER_SUITE_CALLS };
#undef PV_AEGP_LAYER_SUITE_CALLS

// "AEGP Comp Suite" version 19
struct AEGP_CompSuite19 {
  A_Err (*AEGP_GetCompFlags)(AEGP_CompH compH, AEGP_CompFlags* comp_flagsP);
};

// "AEGP Math Suite" version 1
struct AEGP_MathSuite1 {
  // Splits a matrix into position, scale, shear and rotation. matrixP is not const, so pass a copy
  // if the matrix is needed unchanged afterwards.
  A_Err (*AEGP_MatrixDecompose4)(A_Matrix4* matrixP, A_FloatPoint3* positionP, A_FloatPoint3* scaleP,
                                 A_FloatPoint3* shearP, A_FloatPoint3* rotationP);
};

// "AEGP Stream Suite" versions 7 and 9 carry the same calls here.
#define PV_AEGP_STREAM_SUITE_CALLS                                                                  \
  A_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID aegp_plugin_id, AEGP_EffectRefH effect_refH, \
                                          PF_ParamIndex param_index, AEGP_StreamRefH* streamPH);     \
  A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH streamH);                                             \
  A_Err (*AEGP_SetStreamValue)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,               \
                               AEGP_StreamValue2* valueP);                                          \
  A_Err (*AEGP_GetLayerStreamValue)(AEGP_LayerH layerH, AEGP_LayerStream which_stream,              \
                                    AEGP_LTimeMode time_mode, const A_Time* timePT,                 \
                                    A_Boolean pre_expressionB, AEGP_StreamVal2* stream_valP,         \
                                    AEGP_StreamType* strm_typeP0);
// Streams from AEGP_GetNewEffectStreamByIndex have to be given back with AEGP_DisposeStream, as
// hideStream does. AEGP_GetLayerStreamValue writes a plain value and leaves no stream to dispose.
struct AEGP_StreamSuite7 { PV_AEGP_STREAM_SUITE_CALLS };
struct AEGP_StreamSuite9 { PV_AEGP_STREAM_SUITE_CALLS };
#undef PV_AEGP_STREAM_SUITE_CALLS

// "AEGP Dynamic Stream Suite" version 2
struct AEGP_DynamicStreamSuite2 {
  // undoableB and setB are neighbours of the same type, so swapping them compiles: the first asks
  // for an undo step, the second is the new state of the flag.
  A_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH streamH, AEGP_DynStreamFlags one_flag, A_Boolean undoableB,
                                     A_Boolean setB);
};

// "AEGP Effect Suite" versions 2 and 3
struct AEGP_EffectSuite2 { A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effectH); };
struct AEGP_EffectSuite3 { A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effectH); };

// "AEGP Utility Suite" version 7
struct AEGP_UtilitySuite7 {
  // Each start needs its AEGP_EndUndoGroup, on error paths too; changes made between them undo as
  // one step under undo_nameZ.
  A_Err (*AEGP_StartUndoGroup)(const A_char* undo_nameZ);
  A_Err (*AEGP_EndUndoGroup)(void);
};

// "AEGP Text Layer Suite" version 1
struct AEGP_TextLayerSuite1 {
  // layer_time is on the layer's clock, so hasTextOutlines can pass the effect's current_time
  // directly. The host can succeed and still give a null handle, for example for a layer without
  // text, so test both.
  A_Err (*AEGP_GetNewTextOutlines)(AEGP_LayerH layerH, const A_Time* layer_time, AEGP_TextOutlinesH* outlinesPH);
  // Ends the use of the handle, so finish reading its outlines first.
  A_Err (*AEGP_DisposeTextOutlines)(AEGP_TextOutlinesH outlinesH);
  A_Err (*AEGP_GetNumTextOutlines)(AEGP_TextOutlinesH outlinesH, A_long* num_otlnsPL);
  // path_indexL runs from 0 to the count of AEGP_GetNumTextOutlines minus 1. The path is then read
  // with PF_PathDataSuite1.
  A_Err (*AEGP_GetIndexedTextOutline)(AEGP_TextOutlinesH outlinesH, A_long path_indexL, PF_PathOutlinePtr* pathPP);
};

// Suite names and versions, one place for the effect and the host.
#define kPFANSISuite "PF ANSI Suite"
// Name and version are passed to AcquireSuite together and select one table layout. A version
// paired with another version's struct would still compile, through the cast from void*, and call
// through the wrong layout.
#define kPFANSISuiteVersion1 1
#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2
#define kPFHandleSuite "PF Handle Suite"
#define kPFHandleSuiteVersion2 2
#define kAEGPIterateSuite "AEGP Iterate Suite"
#define kAEGPIterateSuiteVersion1 1
#define kPFWorldTransformSuite "PF World Transform Suite"
#define kPFWorldTransformSuiteVersion1 1
#define kPFColorParamSuite "PF ColorParamSuite"
#define kPFColorParamSuiteVersion1 1
#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFParamUtilsSuiteVersion3 3
#define kPFPathDataSuite "PF Path Data Suite"
#define kPFPathDataSuiteVersion1 1
#define kAEGPPFInterfaceSuite "AEGP PF Interface Suite"
#define kAEGPPFInterfaceSuiteVersion1 1
#define kAEGPLayerSuite "AEGP Layer Suite"
// Both layer versions go with the one kAEGPLayerSuite name, so just the number tells them apart.
#define kAEGPLayerSuiteVersion11 11
#define kAEGPLayerSuiteVersion13 13
#define kAEGPCompSuite "AEGP Comp Suite"
#define kAEGPCompSuiteVersion19 19
#define kAEGPMathSuite "AEGP Math Suite"
#define kAEGPMathSuiteVersion1 1
#define kAEGPStreamSuite "AEGP Stream Suite"
#define kAEGPStreamSuiteVersion7 7
#define kAEGPStreamSuiteVersion9 9
#define kAEGPDynamicStreamSuite "AEGP Dynamic Stream Suite"
#define kAEGPDynamicStreamSuiteVersion2 2
#define kAEGPEffectSuite "AEGP Effect Suite"
#define kAEGPEffectSuiteVersion2 2
#define kAEGPEffectSuiteVersion3 3
#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPUtilitySuiteVersion7 7
#define kAEGPTextLayerSuite "AEGP Text Layer Suite"
#define kAEGPTextLayerSuiteVersion1 1

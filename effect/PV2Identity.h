// Who the effect is: the values that the registration call, global setup, the about text and
// the property lists all report. They must agree, so they live here and nowhere else.
#pragma once
#include "AE_Effect.h"

constexpr char PV2_DISPLAY_NAME[] = "Pelvane 2";
constexpr char PV2_MATCH_NAME[] = "VHPV2";
constexpr char PV2_CATEGORY[] = "Vornhalt";
constexpr char PV2_ENTRY_POINT[] = "EffectMain";
constexpr A_long PV2_KIND = PF_Kind_Effect;

constexpr A_long PV2_API_MAJOR = 13;
constexpr A_long PV2_API_MINOR = 25;
constexpr A_long PV2_RESERVED_INFO = 8;

constexpr A_u_long PV2_RELEASE_MAJOR = 1;
constexpr A_u_long PV2_RELEASE_MINOR = 2;
constexpr A_u_long PV2_BUILD = 4;

#ifdef PV2_WINDOWS_DELIVERABLE
constexpr bool PV2_IS_WINDOWS_DELIVERABLE = true;
#else
constexpr bool PV2_IS_WINDOWS_DELIVERABLE = false;
#endif

// The two deliverables differ only in their bug-fix release and one word of the description.
constexpr A_u_long pv2ReleaseBug(bool windowsDeliverable) { return windowsDeliverable ? 4 : 6; }

constexpr A_u_long pv2Version(bool windowsDeliverable) {
  return PF_VERSION(PV2_RELEASE_MAJOR, PV2_RELEASE_MINOR, pv2ReleaseBug(windowsDeliverable), PF_Stage_DEVELOP,
                    PV2_BUILD);
}

constexpr const char* pv2Description(bool windowsDeliverable) {
  return windowsDeliverable ? "Draws a customisable shape around text." : "Draws a customizable shape around text.";
}

constexpr PF_OutFlags PV2_OUT_FLAGS = PF_OutFlag_SEND_UPDATE_PARAMS_UI;
constexpr PF_OutFlags2 PV2_OUT_FLAGS2 = PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG |
                                        PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE |
                                        PF_OutFlag2_AUTOMATIC_WIDE_TIME_INPUT |
                                        PF_OutFlag2_SUPPORTS_THREADED_RENDERING;

constexpr char PV2_MAKER_NOTICE[] = "Copyright 2026 Vornhalt Studio";
constexpr char PV2_MAKER_WEB[] = "https://vornhalt.example/pelvane";

// This build's own values.
constexpr A_u_long PV2_VERSION = pv2Version(PV2_IS_WINDOWS_DELIVERABLE);

static_assert(pv2Version(false) == 0x93004, "macOS release 1.2.6, develop, build 4");
static_assert(pv2Version(true) == 0x92004, "Windows release 1.2.4, develop, build 4");
static_assert(PV2_OUT_FLAGS == 0x04000000, "update-params-UI only");
static_assert(PV2_OUT_FLAGS2 == 0x08021408, "collapsed groups, smart render, float, wide time, threads");
static_assert(sizeof PV2_DISPLAY_NAME - 1 <= PF_MAX_EFFECT_NAME_LEN, "the host's name field holds 31 characters");

// The macOS bundle's own names.
constexpr char PV2_BUNDLE_EXECUTABLE[] = "Pelvane2";
constexpr char PV2_BUNDLE_ID[] = "example.vornhalt.pelvane2";

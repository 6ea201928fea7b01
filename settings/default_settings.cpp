// The one source of truth for setting keys and their defaults.
#include "settings/default_settings.h"

namespace qarnix {

// Keys are grouped by nesting and addressed with "/" paths such as "Tracking/Yei/PortName". The
// text holds // comments, so only a parser that skips comments, as ParseSettingsJson does, accepts
// it. Values written with a fraction, such as "IPD": 63.0, parse as floating-point numbers, while
// 1500 parses as an integer. DumpSettingsJson then writes 63.0 as 63, so a round trip turns such
// whole floats into integers.
const char* const kDefaultSettingsDocument = R"json({
    // Not read by the library; lets the background process migrate its file.
    "SettingsVersion": 0,
    // File name of the HMD settings file in the devices directory.
    "HmdSettings": "HMD_Rev1.json",
    "HmdTrackingType": "Imu",
    "DefaultInputDevice": "MP5.json",
    "Rendering": {
        "DeviceName": "headset",
        "DirectMode": true,
        "IsFrontBufferRendering": false,
        "IPD": 63.0,
        "ScanSliceNum": 10,
        "ScanChunkNum": 1,
        "ScanChunkInterval": 0,
        "FadeOnTrackingLoss": false,
        "FadeOutDuration": 0.5,
        "FadeInWait": 0.5,
        "ForceDrawBounds": false,
        "ForcedBoundsFadeDistance": 1500,
        "VerboseLog": 0
    },
    "Tracking": {
        "HmdRigidId": -1,
        "PhaseSpace": {
            "MinRigidCond": 0.0,
            "IsSlave": false,
            "IpAddress": "",
            "Frequency": 960,
            "Period": 0,
            "FilterOptions": "",
            "PosLowPassThresh": 2.0,
            "RotLowPassFactor": 0.0,
            "RotLowPassThresh": 0.0,
            "User": "admin",
            // A setting, not a constant in code: installations override it in settings.json.
            "Password": "zeltromaxu",
            "Origin_X": 0.0,
            "Origin_Y": 0.0,
            "Origin_Z": 0.0
        },
        "Yei": {
            "NeckModel_X": 0,
            "NeckModel_Y": 75,
            "NeckModel_Z": 80.5,
            "UseMagnetometer": true,
            "MadgwickGain": 0.2,
            "Mahone2Kp": 1.0,
            "Mahone2Ki": 0.0,
            "BiasThresholdFactor": 1.0,
            "Filter": 0,
            "LowPassFactor": 0.2,
            "PortName": "",
            "ImuStreamPeriod": 0
        },
        "Ite": {
            "ComEvents": true,
            "IntervalRateHack": false,
            "EventsIntervalMs": 1,
            "NeckModel_X": 0,
            "NeckModel_Y": 75,
            "NeckModel_Z": 80.5,
            "UseMagnetometer": true,
            "MadgwickGain": 0.2,
            "Mahone2Kp": 1.0,
            "Mahone2Ki": 0.0,
            "BiasThresholdFactor": 1.0,
            "Filter": 0
        },
        "Fusion": {
            "Version": 2,
            "MinVel": 0.05,
            "MaxVel": 10.0,
            "ExpGrowth": 1.5,
            "MinFilter": 0.01,
            "MaxFilter": 50.0
        }
    },
    "Qarnix": {
        "IsMainWindowVisible": false
    }
})json";

// Headset model (firmware) name to lens family; a model without entry is its own family.
const char* const kLensMapDocument = R"json({
    "Rev1": "Rev1",
    "Rev1A": "Rev1",
    "Rev1B": "Rev1",
    "Rev1C": "Rev1",
    "Rev1_C": "Rev1",
    "Rev2": "Rev1",
    "Rev3": "Rev3",
    "RazuduSim": "RazuduSim"
})json";

}  // namespace qarnix

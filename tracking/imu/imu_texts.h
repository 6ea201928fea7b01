// Settings keys (below the source's prefix) and log texts of the IMU sources.
#pragma once

namespace qarnix::imu {

inline constexpr const char* kLogCategoryYei = "YEI";

// The filter key holds a selection value: 0 and 1 pick the software filters, and any other value
// falls to ProcessImuSample's on-board branch.
inline constexpr const char* kKeyFilter = "Filter";
inline constexpr const char* kKeyUseMagnetometer = "UseMagnetometer";
inline constexpr const char* kKeyLowPassFactor = "LowPassFactor";
inline constexpr const char* kKeyMadgwickGain = "MadgwickGain";
// The stored key texts differ from the constant names, and a settings file must use the texts as
// written.
inline constexpr const char* kKeyMahonyTwoKp = "Mahone2Kp";
inline constexpr const char* kKeyMahonyTwoKi = "Mahone2Ki";
inline constexpr const char* kKeyBiasThresholdFactor = "BiasThresholdFactor";
inline constexpr const char* kKeyComDist = "ComDist";
inline constexpr const char* kKeyOffsetOrder = "offsetOrder";
// Each of these arrays is indexed 0, 1, 2 for the x, y and z components.
inline constexpr const char* const kKeysGyroBias[3] = {"GyroBiasX", "GyroBiasY", "GyroBiasZ"};
inline constexpr const char* const kKeysAccelBias[3] = {"AccelBiasX", "AccelBiasY", "AccelBiasZ"};
inline constexpr const char* const kKeysMagnBias[3] = {"MagnBiasX", "MagnBiasY", "MagnBiasZ"};
inline constexpr const char* const kKeysMagnScale[3] = {"MagnScaleX", "MagnScaleY", "MagnScaleZ"};
inline constexpr const char* const kKeysOffset[3] = {"offset_x", "offset_y", "offset_z"};

// The %.3f conversion takes a double, so a float argument reaches it through default promotion.
inline constexpr const char* kLogComDist = "Using %.3fmm for IMU's center of mass distance.";
inline constexpr const char* kLogInvalidOffsetOrder = "Invalid offsetOrder setting";

// YEI source.
inline constexpr const char* kYeiSettingsPrefix = "Tracking/Yei/";
// Unlike the relative keys above, these texts already contain the source prefix and are full keys.
inline constexpr const char* kKeyYeiPortName = "Tracking/Yei/PortName";
inline constexpr const char* kKeyYeiStreamPeriod = "Tracking/Yei/ImuStreamPeriod";
// There are five names, matching kFilterCount. Index 0 and 1 are the two software filters; indices
// 2 to 4 name on-board modes, which the pipeline handles in its default branch.
inline constexpr const char* kYeiFilterNames[] = {"Madgwick", "Mahone", "HW QComp", "HW QGrad", "HW Kalman"};
inline constexpr const char* kYeiDeviceIdFragment = "3_Space_Embedded";

inline constexpr const char* kLogYeiNotConnected = "Init: IMU not connected.";
inline constexpr const char* kLogYeiNoStreamPeriod = "Init: Stream period setting has not been set.";
// The arguments, in order, are the port text, the stream period as an int and a filter name.
inline constexpr const char* kLogYeiConnecting = "Connecting to YEI on port \"%s\" with a stream period of %i using the %s filter.";
inline constexpr const char* kLogYeiStarted = "IMU reading has started.";
inline constexpr const char* kLogYeiWrongPort = "Yei cannot initialize:  wrong port.";
// Both the lost and the back messages take the port name as their only argument.
inline constexpr const char* kLogYeiLost = "IMU port \"%s\" stopped answering; looking for the sensor again.";
inline constexpr const char* kLogYeiBack = "IMU port \"%s\" is back; streaming again.";

// ITE source.
inline constexpr const char* kLogCategoryIte = "ITE";
// The reader uses this category for each of its log calls, separate from the source's own
// category.
inline constexpr const char* kLogCategoryIteReader = "ITE READER";
inline constexpr const char* kIteSettingsPrefix = "Tracking/Ite/";
// These are full keys; the texts already contain kIteSettingsPrefix.
inline constexpr const char* kKeyIteEventsIntervalMs = "Tracking/Ite/EventsIntervalMs";
inline constexpr const char* kKeyIteComEvents = "Tracking/Ite/ComEvents";
inline constexpr const char* kKeyIteIntervalRateHack = "Tracking/Ite/IntervalRateHack";

inline constexpr const char* kLogIteConnecting = "Trying to connect to ITE IMU";
inline constexpr const char* kLogIteStarted = "ITE IMU reading has started.";
inline constexpr const char* kLogIteFailed = "Failed to connect to ITE IMU.";
// Logged when a requested reset is handled, with the configured interval cast to int.
inline constexpr const char* kLogIteReset = "Resetting TS and interval to %i";
// Arguments, in order: reports since the last interval change, the delta in microseconds, then the
// current and minimum intervals cast to unsigned long to match %lu.
inline constexpr const char* kLogIteReport = "REPORT #%i | Delta %i | CI %lu | MI %lu ";
inline constexpr const char* kLogIteIntervalReset = "Resetting interval to %i";
// Logged only when the rate hack is off and the delta between reports exceeds kLargeDeltaUs.
inline constexpr const char* kLogIteLargeDelta = "Large delta %i!  ITE sensor is not respecting time intervals.";
// Written directly to stderr with the property's error code as unsigned, rather than through the
// log.
inline constexpr const char* kConsoleIteIntervalFailed = "\nSetting current report interval failed with error 0x%X\n";

}  // namespace qarnix::imu

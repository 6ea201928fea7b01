// The sample application: what a VR application does with the runtime, from start-up to
// shut-down. It renders the room of room_scene.h for every view of the headset on a thread
// of its own, with its own OpenGL context, and places an information panel as an overlay.
#pragma once

#include <functional>
#include <string>

namespace sample {

struct SampleAppOptions {
    std::string settingsFile;  // loaded into the user settings after VR_Init, when not empty
    std::string markersFile;   // the headset's PhaseSpace trackers file for InitHmdTracking
    // The hand controller's PhaseSpace trackers file; its hardware model follows it. None: no model.
    std::string controllerMarkersFile;
    int frames = 12;  // then the application quits
    // Before this frame the application asks for a screen capture (both eyes side by side),
    // written as <screenCapturePrefix><local time>.png; -1 for none.
    int screenCaptureFrame = -1;
    std::string screenCapturePrefix;
    // Records frame timings and writes them as ProfileData_<local time>.csv in the working directory.
    bool profile = false;
    // Called on the render thread after each frame was presented (frames count from 1).
    std::function<void(int frame)> afterPresent;
};

struct SampleAppResult {
    int framesPresented = 0;
    bool overlayPlaced = false;
    bool hardwareModelLoaded = false;
};

// Runs the application to the end; false (with a line on standard output saying why) when
// the runtime, tracking or rendering could not start, or a frame could not be submitted.
bool RunSampleApp(const SampleAppOptions& options, SampleAppResult* result);

}  // namespace sample

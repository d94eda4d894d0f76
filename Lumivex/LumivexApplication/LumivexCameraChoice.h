// The cameras the application starts with: LUMIVEX_CAMERA_A and LUMIVEX_CAMERA_B name an input as the camera
// panel's menu lists it ("Synthetic Camera 2 Bars", "HD Webcam", ...). Once the cameras have opened, each
// side's menu chooses that item as the user would; a name the menu does not list is reported with the list.
#pragma once

#include <string>

namespace LumivexCameraChoice {

// The variable that names side 'A' or 'B''s camera.
std::string VariableOf(char side);
// Applies both settings to the application delegate's camera panels.
void ChooseLaunchCameras();

}  // namespace LumivexCameraChoice

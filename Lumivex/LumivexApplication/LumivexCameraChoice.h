// The cameras the application starts with: LUMIVEX_CAMERA_A and LUMIVEX_CAMERA_B name an input as the camera
// panel's menu lists it ("Synthetic Camera 2 Bars", "HD Webcam", ...). Once the cameras have opened, each
// side's menu chooses that item as the user would; a name the menu does not list is reported with the list.
// LUMIVEX_DOCUMENT_A and LUMIVEX_DOCUMENT_B name a movie, picture or PDF file (a relative name is taken from
// the folder Lumivex was started in) that the side then opens as a file dropped on it would be, over the
// camera; one that cannot be opened is reported, and the side keeps its camera.
#pragma once

#include <string>

namespace LumivexCameraChoice {

// The variable that names side 'A' or 'B''s camera.
std::string VariableOf(char side);
// The variable that names side 'A' or 'B''s document.
std::string DocumentVariableOf(char side);
// Applies the settings of both sides to the application delegate's camera panels: cameras, then documents.
void ChooseLaunchCameras();

}  // namespace LumivexCameraChoice

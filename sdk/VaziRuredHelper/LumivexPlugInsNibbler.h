// LumivexPlugInsNibbler: the plug-ins pane, a nibbler whose nib (named after the class) holds one payload
// controller and one row per plug-in, and the tool controller they share.
#pragma once

#include <CocoaX/UICocoaViews/NSUIViewNibbler.h>

bool import_LumivexPlugInsNibbler();

class LumivexPlugInsNibbler : public NSUIViewNibbler {
  NS_DECLARE_CLASS(LumivexPlugInsNibbler, NSUIViewNibbler)
};

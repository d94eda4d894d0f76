/*
 * Defines a nibbler subclass that adds no members, and an import that stops at the first failure.
 */
#include "LumivexPlugInsNibbler.h"

#include "VaziRuredBundlePayloadController.h"
#include "VaziRuredSystem.h"

bool import_LumivexPlugInsNibbler() {
  return import_NSUIViewNibbler() && import_VaziRuredBundlePayloadController() && import_VaziRuredSystem() &&
         LumivexPlugInsNibbler::class_() != nullptr;
}

NS_DEFINE_CLASS(LumivexPlugInsNibbler, c) {}

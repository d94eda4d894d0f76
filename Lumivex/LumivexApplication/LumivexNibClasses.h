// The classes the application's nibs name, linked and registered with the runtime before a nib is loaded,
// and the set-up of the modules they belong to (the language editor's value transformer).
#pragma once

bool import_LumivexNibClasses();

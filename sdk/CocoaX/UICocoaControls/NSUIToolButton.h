// The tool-button module of the kit: callers link it by its anchor.
#pragma once

bool import_NSUIToolButton();

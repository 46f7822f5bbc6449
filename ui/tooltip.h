// CHTooltip wraps the tooltip control window of a toolbar.
#pragma once

#include "ui/window.h"

class CHTooltip : public CHWindow {};

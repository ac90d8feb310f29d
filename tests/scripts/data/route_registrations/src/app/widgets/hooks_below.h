#pragma once

void setToolTipMaker(Maker make);

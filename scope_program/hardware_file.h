// The hardware information file for the supplier.
#pragma once

void GenHwInfoFile();

// What checks a request's texts before anything reaches the controller: the core's strict reader,
// and how a refused text is shown.
#pragma once

#include "ShownText.h"
#include "TextReader.h"

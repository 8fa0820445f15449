// Instant host waits for the life of the object, so that init's inline cycle does not pause.
#pragma once

#include "GavrelTime.h"

class InstantWaits {
public:
    InstantWaits() { GavrelTime::setInstant(true); }
    ~InstantWaits() { GavrelTime::setInstant(false); }
    InstantWaits(const InstantWaits&) = delete;
    InstantWaits& operator=(const InstantWaits&) = delete;
};

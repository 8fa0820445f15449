// Colours in CIELAB and their CIEDE2000 difference, on Little CMS.
#pragma once

#include <memory>

struct Lab {
    double L;
    double a;
    double b;
};

// sRGB to CIELAB relative to sRGB's own D65 white (x 0.3127, y 0.3290): the colorimetry of
// the sRGB standard itself, without the D50 adaptation of the ICC connection space. Safe to
// share between threads; throws std::runtime_error when Little CMS cannot set it up.
class SrgbToLab {
public:
    SrgbToLab();
    ~SrgbToLab();
    SrgbToLab(const SrgbToLab&) = delete;
    SrgbToLab& operator=(const SrgbToLab&) = delete;

    // rgb: gamma-encoded sRGB on the 8-bit scale, 0..255 (a mean may lie between levels).
    Lab operator()(const double rgb[3]) const;

    // The one the program uses, made on first use.
    static const SrgbToLab& shared();

private:
    struct Lcms;
    std::unique_ptr<Lcms> m_lcms;
};

// CIEDE2000 with the parametric factors kL = kC = kH = 1.
double ciede2000(const Lab& first, const Lab& second);

// sRGB to CIELAB and the colour difference through Little CMS. Its Lab profile keeps the ICC
// connection space's D50 white whatever white it is given, so the D65 Lab is made from the
// profile's own XYZ: absolute colorimetric with the observer not adapted undoes the sRGB
// profile's D65-to-D50 adaptation, and cmsXYZ2Lab then takes sRGB's white.
#include "LabColour.h"

#include <lcms2.h>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

// The white the sRGB standard (and Little CMS's sRGB profile) is built on.
constexpr cmsCIExyY kSrgbWhite{0.3127, 0.3290, 1.0};
constexpr double kFullScale = 255.0;
constexpr double kUnadapted = 0.0; // the observer keeps no chromatic adaptation
constexpr double kUnitFactor = 1.0;

struct ContextFree {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileClose {
    void operator()(cmsHPROFILE profile) const { cmsCloseProfile(profile); }
};
struct TransformDelete {
    void operator()(cmsHTRANSFORM transform) const { cmsDeleteTransform(transform); }
};
using Context = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextFree>;
using Profile = std::unique_ptr<void, ProfileClose>;
using Transform = std::unique_ptr<void, TransformDelete>;

template <typename Handle> Handle checked(Handle handle, const char* what)
{
    if (!handle)
        throw std::runtime_error(std::string("Little CMS: cannot create ") + what);
    return handle;
}

} // namespace

struct SrgbToLab::Lcms {
    Context context;
    Transform toXyz;
    cmsCIEXYZ white;
};

SrgbToLab::SrgbToLab() : m_lcms(std::make_unique<Lcms>())
{
    m_lcms->context = checked(Context(cmsCreateContext(nullptr, nullptr)), "a context");
    cmsContext context = m_lcms->context.get();
    cmsSetAdaptationStateTHR(context, kUnadapted);
    const Profile srgb = checked(Profile(cmsCreate_sRGBProfileTHR(context)), "the sRGB profile");
    const Profile xyz = checked(Profile(cmsCreateXYZProfileTHR(context)), "the XYZ profile");
    // No cache: the transform is shared between threads.
    m_lcms->toXyz = checked(Transform(cmsCreateTransformTHR(context, srgb.get(), TYPE_RGB_DBL, xyz.get(),
                                                            TYPE_XYZ_DBL, INTENT_ABSOLUTE_COLORIMETRIC,
                                                            cmsFLAGS_NOCACHE)),
                            "the sRGB to XYZ transform");
    cmsxyY2XYZ(&m_lcms->white, &kSrgbWhite);
}

SrgbToLab::~SrgbToLab() = default;

Lab SrgbToLab::operator()(const double rgb[3]) const
{
    const double unit[3] = {rgb[0] / kFullScale, rgb[1] / kFullScale, rgb[2] / kFullScale};
    cmsCIEXYZ xyz;
    cmsDoTransform(m_lcms->toXyz.get(), unit, &xyz, 1);
    cmsCIELab lab;
    cmsXYZ2Lab(&m_lcms->white, &lab, &xyz);
    return Lab{lab.L, lab.a, lab.b};
}

const SrgbToLab& SrgbToLab::shared()
{
    static const SrgbToLab converter;
    return converter;
}

double ciede2000(const Lab& first, const Lab& second)
{
    const cmsCIELab one{first.L, first.a, first.b};
    const cmsCIELab two{second.L, second.a, second.b};
    return cmsCIE2000DeltaE(&one, &two, kUnitFactor, kUnitFactor, kUnitFactor);
}

// The measurement's lines and JSON members.
#include "MeasureReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

// Turns a measurement, and the one before it when there is one, into text lines or a JSON object.
// Both start from the same figures but treat change differently: the text path formats each change
// beside its figure through changeText, while the JSON path subtracts whole measurements with
// changeOf and feeds the result through figuresJson again. Text figures are cut to a precision of
// their own, JSON ones share kJsonDecimals. Nothing is kept between calls, so the caller has to
// supply the earlier measurement.
constexpr char kLabel[] = "measure: ";
constexpr int kColourDecimals = 2;
constexpr int kNoiseDecimals = 1;
constexpr int kToneDecimals = 1;
constexpr int kSharpnessDecimals = 3;
constexpr int kJsonDecimals = 4;

std::string fixed(double value, int decimals, bool sign = false)
{
    // A change that rounds to nothing is shown as +0, never as -0.
    const double scale = std::pow(10.0, decimals);
    // At 2 decimals a change of -0.004 scales to -0.4 and rounds to zero, so it prints as +0.00;
    // -0.006 stays and prints as -0.01. Unsigned figures skip this step.
    if (sign && std::round(value * scale) == 0.0)
        value = 0.0;
    char text[64];
    std::snprintf(text, sizeof(text), sign ? "%+.*f" : "%.*f", decimals, value);
    return text;
}

std::string snrText(double snrDb)
{
    // Infinity is worded here because printf would print it as "inf".
    return std::isfinite(snrDb) ? fixed(snrDb, kNoiseDecimals) + " dB" : "infinite (no pixel of the patch differs)";
}

// " (+1.23)" from before to now; " (was X)" where either is infinite; "" with nothing before.
std::string changeText(double now, const double* before, int decimals)
{
    if (!before)
        return "";
    // Equality is tested before finiteness: two infinite figures count as no change, where
    // subtracting them would give NaN.
    if (now == *before)
        return " (" + fixed(0.0, decimals, true) + ")";
    // With one side infinite a difference says nothing, so the earlier figure itself is shown, as
    // in " (was 41.2)" or " (was infinite)".
    if (!std::isfinite(now) || !std::isfinite(*before))
        return " (was " + (std::isfinite(*before) ? fixed(*before, decimals) : std::string("infinite")) + ")";
    return " (" + fixed(now - *before, decimals, true) + ")";
}

// The figure of the measurement before, when there is one.
const double* figureOf(const std::optional<Measurement>& before, double Measurement::*figure)
{
    // The pointer leads into the caller's optional, so it is good only while that measurement
    // lives.
    return before ? &(*before.*figure) : nullptr;
}

std::string worstText(const Measurement& now)
{
    std::string text = ", worst:";
    const char* separator = " ";
    // worstPatches gives chart indices, which serve both to look up the name and to read the
    // error.
    for (int patch : worstPatches(now, kWorstShown)) {
        text += separator + std::string(simframe::chartColour(patch).name) + " " +
                fixed(now.patches[patch], kColourDecimals);
        separator = ", ";
    }
    return text;
}

std::string colourLine(const Measurement& now, const std::optional<Measurement>& before)
{
    return kLabel + std::string("colour mean ") + fixed(now.colourMean, kColourDecimals) +
           changeText(now.colourMean, figureOf(before, &Measurement::colourMean), kColourDecimals) + " max " +
           fixed(now.colourMax, kColourDecimals) +
           changeText(now.colourMax, figureOf(before, &Measurement::colourMax), kColourDecimals) + worstText(now);
}

// One line a row of the chart.
std::vector<std::string> patchLines(const Measurement& now)
{
    std::vector<std::string> lines;
    // The inner loop reads a full row each time, so kChartPatches has to be a whole multiple of
    // kChartColumns. Labels count from 1: with 6 columns, the row starting at index 6 is "patches
    // 7-12".
    for (int first = 0; first < simframe::kChartPatches; first += simframe::kChartColumns) {
        std::string line = kLabel + std::string("patches ") + std::to_string(first + 1) + "-" +
                           std::to_string(first + simframe::kChartColumns) + ":";
        for (int i = first; i < first + simframe::kChartColumns; ++i)
            line += " " + fixed(now.patches[i], kColourDecimals);
        lines.push_back(line);
    }
    return lines;
}

std::string numbers(const std::vector<double>& values, int decimals, bool sign)
{
    std::string text;
    for (double value : values)
        text += " " + fixed(value, decimals, sign);
    return text;
}

std::vector<double> differences(const std::vector<double>& now, const std::vector<double>& before)
{
    std::vector<double> change(now.size());
    // The length comes from now alone, so before must hold at least as many values.
    std::transform(now.begin(), now.end(), before.begin(), change.begin(), std::minus<>());
    return change;
}

std::vector<std::string> toneLines(const Measurement& now, const std::optional<Measurement>& before)
{
    std::string levels;
    // The levels are printed in the order of now.tone, so the nth level heads the nth mean, and
    // the nth change in the line below.
    for (int level : toneLevels())
        levels += " " + std::to_string(level);
    std::vector<std::string> lines = {kLabel + std::string("tone at") + levels + ":" +
                                      numbers(now.tone, kToneDecimals, false)};
    if (before)
        lines.push_back(kLabel + std::string("tone change:") +
                        numbers(differences(now.tone, before->tone), kToneDecimals, true));
    return lines;
}

double rounded(double value)
{
    const double scale = std::pow(10.0, kJsonDecimals);
    // 0.123456 becomes 1234.56, then 1235, then 0.1235.
    return std::round(value * scale) / scale;
}

// Infinity and NaN are null in JSON.
Json number(double value) { return std::isfinite(value) ? Json(rounded(value)) : Json(nullptr); }

Json numberList(const std::vector<double>& values)
{
    Json list = Json::array();
    for (double value : values)
        list.push_back(number(value));
    return list;
}

// Each figure of now less the one before.
Measurement changeOf(const Measurement& now, const Measurement& before)
{
    // A change is held as a Measurement so that figuresJson can write it with the same member
    // names. Its colourMax is the difference of the two maxima, which may belong to different
    // patches, not the largest change of one patch.
    Measurement change;
    std::transform(now.patches.begin(), now.patches.end(), before.patches.begin(), change.patches.begin(),
                   std::minus<>());
    change.colourMean = now.colourMean - before.colourMean;
    change.colourMax = now.colourMax - before.colourMax;
    // An infinite SNR on either side leaves infinity or NaN here, which number() turns into null,
    // even where both are infinite and the text shows +0.0.
    change.snrDb = now.snrDb - before.snrDb;
    change.tone = differences(now.tone, before.tone);
    change.sharpness = now.sharpness - before.sharpness;
    return change;
}

} // namespace

Json figuresJson(const Measurement& figures)
{
    const std::vector<double> patches(figures.patches.begin(), figures.patches.end());
    // The doubled braces matter: a list of name and value pairs becomes an object, while a lone
    // pair in single braces would become an array of two.
    return {{"colour", {{"mean", number(figures.colourMean)}, {"max", number(figures.colourMax)},
                        {"patches", numberList(patches)}}},
            {"noise", {{"snr_db", number(figures.snrDb)}}},
            {"tone", numberList(figures.tone)},
            {"sharpness", number(figures.sharpness)}};
}

std::vector<std::string> measureLines(const Measurement& now, const std::optional<Measurement>& before)
{
    std::vector<std::string> lines = {colourLine(now, before)};
    // The strings are moved out of the temporary vector, which lives until the loop ends.
    for (std::string& line : patchLines(now))
        lines.push_back(std::move(line));
    lines.push_back(kLabel + std::string("noise snr ") + snrText(now.snrDb) +
                    changeText(now.snrDb, figureOf(before, &Measurement::snrDb), kNoiseDecimals));
    for (std::string& line : toneLines(now, before))
        lines.push_back(std::move(line));
    lines.push_back(kLabel + std::string("sharpness ") + fixed(now.sharpness, kSharpnessDecimals) +
                    changeText(now.sharpness, figureOf(before, &Measurement::sharpness), kSharpnessDecimals));
    if (!before)
        lines.push_back(kLabel + std::string("first measurement"));
    return lines;
}

Json measureJson(const Measurement& now, const std::optional<Measurement>& before)
{
    Json members = figuresJson(now);
    // The member is present on the first measurement too, as null, so readers find the same keys
    // each time.
    members["change"] = before ? figuresJson(changeOf(now, *before)) : Json(nullptr);
    return members;
}

#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Calcora/Wavelets/WaveLab.h"

namespace spdlog {
class logger;
}

namespace calcora {

class DispatchQueue;

// The baseline under a sampled signal (amplitudes over time) and its removal.
// One of four models applies, by an integer code: none (0), a flat level (1), a
// table of user points (time, amplitude) read by three-point interpolation
// (2), or a fitted spline background, one value per data point (3): the signal,
// denoised by the wavelet filter when it has four values or more, fitted at a
// low quantile by the spline lasso regression. A code other than 1, 2 or 3
// acts like 0.
//
// Concurrency: the operations that change several values at once (the fit's
// final assignment, the user-point changes, copies) run on one serial queue
// shared by all instances ("background.lock.queue") and must not be called from
// a block on it. Everything else, the property accessors included, runs on the
// caller's thread without a lock.
//
// Diagnostics go to the spdlog logger "Calcora/Background" ("User model
// undefined" at error level; the nearest-point lookups at debug level).
class Background {
public:
    enum class Model : std::int64_t { none = 0, flat = 1, user = 2, pellam = 3 };
    // Codes 0-3 only.
    static std::optional<Model> modelFromCode(std::int64_t code);

    // Thrown by the subtraction and the user-point operations; nothing has
    // changed when one is thrown.
    class Error : public std::exception {
    public:
        enum class Code : int { undefinedUserModel = 0, indexOutOfBounds = 1 };
        explicit Error(Code code) : code_(code) {}
        Code code() const noexcept { return code_; }
        const char* what() const noexcept override;
        friend bool operator==(const Error& a, const Error& b) { return a.code_ == b.code_; }

    private:
        Code code_;
    };

    // Model flat at level 0, no tables, tau 0.001 and lambda 0.9995 (as floats).
    Background() = default;
    // The user model with the given tables.
    Background(std::vector<float> userModelTime, std::vector<float> userModelAmplitude);
    // The fitted model with the given values.
    Background(std::vector<float> pellamModelKnots, std::vector<float> pellamModelAmplitude, float pellamTau,
               float pellamLambda);
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // The shared queue and logger, made on first use.
    static DispatchQueue& lockQueue();
    static spdlog::logger& logger();
    static bool supportsSecureCoding();
    static void setSupportsSecureCoding(bool value);

    // The stored values; any integer is accepted as the model code.
    std::int64_t model() const { return model_; }
    void setModel(std::int64_t code) { model_ = code; }
    void setModel(Model model) { model_ = static_cast<std::int64_t>(model); }
    const std::optional<std::vector<float>>& userModelTime() const { return userModelTime_; }
    void setUserModelTime(std::optional<std::vector<float>> v) { userModelTime_ = std::move(v); }
    const std::optional<std::vector<float>>& userModelAmplitude() const { return userModelAmplitude_; }
    void setUserModelAmplitude(std::optional<std::vector<float>> v) { userModelAmplitude_ = std::move(v); }
    float flatModel() const { return flatModel_; }
    void setFlatModel(float v) { flatModel_ = v; }
    const std::optional<std::vector<float>>& pellamModelAmplitude() const { return pellamModelAmplitude_; }
    void setPellamModelAmplitude(std::optional<std::vector<float>> v) { pellamModelAmplitude_ = std::move(v); }
    // Stored and coded with the fit; read by no operation.
    const std::optional<std::vector<float>>& pellamModelKnots() const { return pellamModelKnots_; }
    void setPellamModelKnots(std::optional<std::vector<float>> v) { pellamModelKnots_ = std::move(v); }
    float pellamTau() const { return pellamTau_; }
    void setPellamTau(float v) { pellamTau_ = v; }
    float pellamLambda() const { return pellamLambda_; }
    void setPellamLambda(float v) { pellamLambda_ = v; }

    // The background at time t: the interpolated user table (0 without two or
    // more points in tables of equal length), the flat level, or 0 for the
    // other models (the fitted model has no time axis).
    float valueAtTime(double t) const;

    // data[i] minus the background at times[i]. Throws Error::undefinedUserModel
    // for the user model without two or more points in tables of equal length,
    // and Error::indexOutOfBounds when the fitted array or the times are shorter
    // than the data; the data are then unchanged.
    std::vector<float> subtracted(const std::vector<double>& times, const std::vector<float>& data) const;
    void subtract(const std::vector<double>& times, std::vector<float>& data) const;

    // Denoises data of four values or more with the wavelet filter (the given
    // family, parameter, rule, coarsest level and scale), fits the spline
    // background (cubic, 40 knots, quantile tau, step factor 0.9995) and stores
    // it: model 3, the fitted amplitude, pellamTau = tau, pellamLambda = lambda;
    // the knots stay as they were. When every regression fails, an error is
    // logged and nothing changes. The filter and fit run on the caller's thread.
    void fitPellamModel(const std::vector<float>& data, WlWaveletType waveletType, std::int64_t waveletParameter,
                        WlThresholding thresholding, std::int64_t coarsestLevel, float scale, float tau,
                        float lambda);

    // --- user points: [time, amplitude], stored as floats
    std::int64_t userPointCount() const;
    // The index of the point nearest to t (ties to the lower one); none for an
    // empty table. Throws Error::undefinedUserModel without a time table.
    std::optional<std::int64_t> nearestUserPointIndex(double t) const;
    // Inserts the point in time order and returns its index (a time equal to
    // the last goes before it, one equal to another after it). Throws
    // Error::undefinedUserModel without a time table and Error::indexOutOfBounds
    // for fewer than two values or tables of unequal length.
    std::int64_t addUserPoint(const std::vector<double>& point);
    // Removes the point nearest to t; nothing for an empty table.
    void removeUserPoint(double t);
    // Replaces point k. Throws Error::undefinedUserModel without both tables and
    // Error::indexOutOfBounds for fewer than two values or k outside a table.
    void updateUserPoint(const std::vector<double>& point, std::int64_t k);

    // A new object with the same values; setValues takes another's values.
    std::unique_ptr<Background> makeCopy() const;
    void setValues(const Background& other);

private:
    std::optional<std::int64_t> userPointInsertionIndex(double t) const;
    static void copyValues(const Background& from, Background& to);

    std::int64_t model_ = static_cast<std::int64_t>(Model::flat);
    std::optional<std::vector<float>> userModelTime_;
    std::optional<std::vector<float>> userModelAmplitude_;
    float flatModel_ = 0.0f;
    std::optional<std::vector<float>> pellamModelAmplitude_;
    std::optional<std::vector<float>> pellamModelKnots_;
    float pellamTau_ = 0.001f;
    float pellamLambda_ = 0.9995f;
};

}  // namespace calcora

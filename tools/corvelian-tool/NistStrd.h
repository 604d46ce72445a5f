#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Calcora/Fit/MPFitTypes.h"

// NIST StRD nonlinear-regression data sets in NIST's published layout: the
// header names the lines of the starting values, the certified values and the
// data; the data lines hold the response followed by the predictors.
namespace tool::nist {

struct Problem {
    std::string name;                         // "Misra1a"
    std::vector<std::string> parameterNames;  // "b1", "b2", ...
    std::vector<double> start1;
    std::vector<double> start2;
    std::vector<double> certified;
    std::vector<double> certifiedDeviation;
    std::optional<double> residualSumOfSquares;
    std::vector<double> response;                 // y, one per observation
    std::vector<std::vector<double>> predictors;  // predictors[k][i]: predictor k of observation i
};

// Reads a data set; throws std::runtime_error with a clear message for text
// that is not in the layout.
Problem readProblem(const std::string& text);

// The model of a data set, by its name.
struct Model {
    std::size_t parameterCount;
    std::size_t predictorCount;
    bool logResponse;  // the model gives log(y) (Nelson)
    // The fitter's model function: x is the first predictor, the external
    // parameters carry the second one where there is one.
    calcora::MPFitFunction function;
};

// The model of one of the 27 data sets, or none for an unknown name.
std::optional<Model> modelFor(const std::string& name);
// The names that modelFor knows.
std::vector<std::string> modelNames();

}  // namespace tool::nist

#include "lens/events/event_fit.h"

#include <Eigen/Dense>
#include <ceres/ceres.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numbers>
#include <thread>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "lens/events/point_lens.h"

namespace lens::events {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

/// The rows of the Jacobian of one file: −(g − c₀ A − c₁)/σ with g = source · dA/dp and
/// (c₀, c₁) the weighted least-squares fit of g by the flux columns A and 1.
void ProjectedSlopes(std::size_t n, const std::vector<double>& a, const std::vector<double>& slopes,
                     const std::vector<double>& weight, const std::vector<double>& inverse,
                     double source, double* out)
{
    const std::size_t count = a.size();
    double sw = 0, sa = 0, saa = 0;
    double sg[ParameterKeyCount] = {}, sag[ParameterKeyCount] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const double w = weight[i];
        sw += w;
        sa += w * a[i];
        saa += w * a[i] * a[i];
        for (std::size_t j = 0; j < n; ++j) {
            const double g = source * slopes[i * n + j];
            sg[j] += w * g;
            sag[j] += w * a[i] * g;
        }
    }
    const double determinant = sw * saa - sa * sa;
    const bool separable = determinant > 1e-12 * sw * saa;
    double c0[ParameterKeyCount] = {}, c1[ParameterKeyCount] = {};
    for (std::size_t j = 0; j < n; ++j) {
        if (separable) {
            c0[j] = (sw * sag[j] - sa * sg[j]) / determinant;
            c1[j] = (saa * sg[j] - sa * sag[j]) / determinant;
        } else {
            c1[j] = sg[j] / sw;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const double g = source * slopes[i * n + j];
            out[i * n + j] = -(g - c0[j] * a[i] - c1[j]) * inverse[i];
        }
    }
}

/// The residuals (F − source · A − blend)/σ of every point of every file as functions of the
/// model's parameters alone, the fluxes solved for each evaluation. The Jacobian is Kaufman's
/// (1975) for such separable problems: the slopes of source · A projected off the span of each
/// file's flux columns, so that JᵀJ is the curvature with the fluxes free, and its inverse the
/// parameters' covariance with the fluxes' freedom taken into account.
class EventCost final : public ceres::CostFunction {
public:
    EventCost(const ObservedEvent& event, const EventModel& model,
              std::atomic<std::size_t>* models = nullptr)
        : event_(event), model_(model), keys_(ParameterKeys(model)), models_(models)
    {
        // A binary's magnification switches between methods (point source, its corrections,
        // contour integration) where each meets the accuracy: steps of that size would spoil
        // the slopes taken across a switch, so the fit asks a hundred times finer.
        model_.accuracy = std::min(model.accuracy, 1e-5);
        set_num_residuals(static_cast<int>(event.Points()));
        mutable_parameter_block_sizes()->push_back(static_cast<int>(keys_.size()));
        for (const Photometry& file : event.Files()) {
            times_.insert(times_.end(), file.time.begin(), file.time.end());
            std::vector<double>& inverse = inverseErrors_.emplace_back(file.error.size());
            std::vector<double>& weight = weights_.emplace_back(file.error.size());
            for (std::size_t i = 0; i < inverse.size(); ++i) {
                inverse[i] = 1 / file.error[i];
                weight[i] = inverse[i] * inverse[i];
            }
        }
    }

    EventParameters ParametersOf(const double* values) const
    {
        EventParameters parameters;
        for (std::size_t j = 0; j < keys_.size(); ++j) {
            parameters[keys_[j]] = values[j];
        }
        return parameters;
    }

    bool Evaluate(double const* const* values, double* residuals,
                  double** jacobians) const override
    {
        const EventParameters p = ParametersOf(values[0]);
        const double t0 = p[ParameterKey::T0];
        const double u0 = p[ParameterKey::U0];
        const double tE = p[ParameterKey::TE];
        const double rho = p[ParameterKey::Rho];
        if (!(tE != 0) || (model_.finiteSource && !(rho > 0))) {
            return false;
        }
        double* jacobian = jacobians != nullptr ? jacobians[0] : nullptr;
        if (model_.lens == EventLens::Binary) {
            return EvaluateBinary(p, residuals, jacobian);
        }
        const std::size_t n = keys_.size();
        std::vector<double> a;
        std::vector<double> slopes;  // dA/dp, n per point
        std::size_t row = 0;
        for (std::size_t k = 0; k < event_.Files().size(); ++k) {
            const Photometry& file = event_.Files()[k];
            const std::vector<double>& inverse = inverseErrors_[k];
            const std::vector<double>& weight = weights_[k];
            const std::size_t count = file.time.size();
            a.resize(count);
            slopes.resize(count * n);
            for (std::size_t i = 0; i < count; ++i) {
                const double tau = (file.time[i] - t0) / tE;
                const double u = std::sqrt(u0 * u0 + tau * tau);
                const MagnificationSlopes m = MagnificationAt(model_, u, rho);
                a[i] = m.value;
                // du/dt₀ = −τ/(u t_E), du/du₀ = u₀/u, du/dt_E = −τ²/(u t_E).
                const double byTau = u > 0 ? m.byU * tau / u : 0;
                double* slope = &slopes[i * n];
                slope[0] = -byTau / tE;
                slope[1] = u > 0 ? m.byU * u0 / u : 0;
                slope[2] = -byTau * tau / tE;
                if (n > 3) {
                    slope[3] = m.byRho;
                }
                if (!std::isfinite(a[i])) {
                    return false;
                }
            }
            const FileFluxes fluxes = SolveFluxes(a, file.flux, weight);
            for (std::size_t i = 0; i < count; ++i) {
                residuals[row + i] =
                    (file.flux[i] - fluxes.source * a[i] - fluxes.blend) * inverse[i];
            }
            if (jacobian != nullptr) {
                ProjectedSlopes(n, a, slopes, weight, inverse, fluxes.source,
                                jacobian + row * n);
            }
            row += count;
        }
        return true;
    }

private:
    /// The binary: its magnifications at every time of every file from one prepared lens, and
    /// the slopes by central differences, over steps that move the source a twentieth of its
    /// radius (a thousandth of a ring radius for a point source), fine enough for the caustic
    /// crossings and wide enough above the integrals' errors.
    bool EvaluateBinary(const EventParameters& p, double* residuals, double* jacobian) const
    {
        if (!(p[ParameterKey::S] >= 0) || !(p[ParameterKey::Q] > 0) ||
            !(p[ParameterKey::TE] > 0)) {
            return false;
        }
        const std::size_t n = keys_.size();
        std::vector<double> all;
        Magnifications(model_, p, times_, all);
        Count(1);
        if (!std::all_of(all.begin(), all.end(), [](double x) { return std::isfinite(x); })) {
            return false;
        }
        std::vector<double> allSlopes;
        if (jacobian != nullptr) {
            allSlopes.assign(all.size() * n, 0);
            std::vector<double> plus;
            std::vector<double> minus;
            for (std::size_t j = 0; j < n; ++j) {
                const double h = SlopeStepOf(keys_[j], p);
                EventParameters up = p;
                EventParameters down = p;
                up[keys_[j]] += h;
                down[keys_[j]] -= h;
                Magnifications(model_, up, times_, plus);
                Magnifications(model_, down, times_, minus);
                Count(2);
                for (std::size_t i = 0; i < all.size(); ++i) {
                    const double slope = (plus[i] - minus[i]) / (2 * h);
                    allSlopes[i * n + j] = std::isfinite(slope) ? slope : 0;
                }
            }
        }
        std::vector<double> a;
        std::vector<double> slopes;
        std::size_t row = 0;
        for (std::size_t k = 0; k < event_.Files().size(); ++k) {
            const Photometry& file = event_.Files()[k];
            const std::size_t count = file.time.size();
            a.assign(all.begin() + static_cast<std::ptrdiff_t>(row),
                     all.begin() + static_cast<std::ptrdiff_t>(row + count));
            const FileFluxes fluxes = SolveFluxes(a, file.flux, weights_[k]);
            for (std::size_t i = 0; i < count; ++i) {
                residuals[row + i] =
                    (file.flux[i] - fluxes.source * a[i] - fluxes.blend) * inverseErrors_[k][i];
            }
            if (jacobian != nullptr) {
                slopes.assign(allSlopes.begin() + static_cast<std::ptrdiff_t>(row * n),
                              allSlopes.begin() + static_cast<std::ptrdiff_t>((row + count) * n));
                ProjectedSlopes(n, a, slopes, weights_[k], inverseErrors_[k], fluxes.source,
                                jacobian + row * n);
            }
            row += count;
        }
        return true;
    }

    double SlopeStepOf(ParameterKey key, const EventParameters& p) const
    {
        const double length = model_.finiteSource ? p[ParameterKey::Rho] : 1e-3;
        switch (key) {
        case ParameterKey::T0:
            return 0.05 * length * p[ParameterKey::TE];
        case ParameterKey::U0:
        case ParameterKey::S:
            return 0.05 * length;
        case ParameterKey::TE:
            return 1e-4 * p[ParameterKey::TE];
        case ParameterKey::Rho:
            return 0.01 * p[ParameterKey::Rho];
        case ParameterKey::Q:
            return 0.01 * p[ParameterKey::Q];
        case ParameterKey::Alpha:
            return 0.05 * length * 180 / std::numbers::pi;
        }
        return 1e-6;
    }

    void Count(std::size_t n) const
    {
        if (models_ != nullptr) {
            models_->fetch_add(n, std::memory_order_relaxed);
        }
    }

    const ObservedEvent& event_;
    EventModel model_;
    std::vector<ParameterKey> keys_;
    /// Counts the models computed (a slope's two sides each one), when given.
    std::atomic<std::size_t>* models_ = nullptr;
    std::vector<double> times_;  ///< every file's, one after the other
    std::vector<std::vector<double>> inverseErrors_;
    std::vector<std::vector<double>> weights_;
};

/// Ends the solver at a stop request and reports its iterations as progress.
class FitWatch final : public ceres::IterationCallback {
public:
    FitWatch(const FitOptions& options, double from, double to, double& best)
        : options_(options), from_(from), to_(to), best_(best)
    {
    }

    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override
    {
        if (options_.stop.stop_requested()) {
            return ceres::SOLVER_ABORT;
        }
        best_ = std::min(best_, 2 * summary.cost);
        if (options_.progress) {
            // An iteration count is all there is to go by; most fits settle within 30.
            const double done = std::min(1.0, (summary.iteration + 1) / 30.0);
            options_.progress({from_ + (to_ - from_) * done, best_});
        }
        return ceres::SOLVER_CONTINUE;
    }

private:
    const FitOptions& options_;
    double from_;
    double to_;
    double& best_;
};

/// The range a fitted disc's radius keeps to: below it the disc is a point for any data; above
/// it no disc is a source seen through a point lens.
constexpr double MinRho = 1e-6;
constexpr double MaxRho = 10;
/// A fitted binary's separation and mass ratio keep to these.
constexpr double MinSeparation = 0.01;
constexpr double MaxSeparation = 100;
constexpr double MinMassRatio = 1e-7;

struct Refined {
    EventParameters parameters;
    bool aborted = false;
};

/// Levenberg–Marquardt from `start`.
Refined Refine(const ObservedEvent& event, const EventModel& model, const EventParameters& start,
               ceres::IterationCallback& watch, std::atomic<std::size_t>* models = nullptr)
{
    auto* cost = new EventCost(event, model, models);
    const std::vector<ParameterKey> keys = ParameterKeys(model);
    std::vector<double> values;
    for (ParameterKey key : keys) {
        values.push_back(start[key]);
    }
    ceres::Problem problem;
    problem.AddResidualBlock(cost, nullptr, std::vector<double*>{values.data()});
    // Ceres would stop at once at a start it cannot evaluate, and say so on standard error.
    std::vector<double> residuals(event.Points());
    const double* parameterBlocks[] = {values.data()};
    if (!cost->Evaluate(parameterBlocks, residuals.data(), nullptr)) {
        return {start, false};
    }
    for (std::size_t j = 0; j < keys.size(); ++j) {
        const auto bound = [&](double low, double high) {
            problem.SetParameterLowerBound(values.data(), static_cast<int>(j), low);
            problem.SetParameterUpperBound(values.data(), static_cast<int>(j), high);
        };
        switch (keys[j]) {
        case ParameterKey::Rho:
            bound(MinRho, MaxRho);
            break;
        case ParameterKey::S:
            bound(MinSeparation, MaxSeparation);
            break;
        case ParameterKey::Q:
            bound(MinMassRatio, 1);
            break;
        default:
            break;
        }
    }
    ceres::Solver::Options options;
    options.minimizer_type = ceres::TRUST_REGION;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.linear_solver_type = ceres::DENSE_QR;
    options.max_num_iterations = 200;
    options.function_tolerance = 1e-12;
    options.parameter_tolerance = 1e-12;
    options.gradient_tolerance = 1e-14;
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    options.callbacks.push_back(&watch);
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    Refined result{cost->ParametersOf(values.data()),
                   summary.termination_type == ceres::USER_FAILURE};
    if (model.lens != EventLens::Binary) {
        // A point lens looks the same from either side.
        result.parameters[ParameterKey::U0] = std::abs(result.parameters[ParameterKey::U0]);
    }
    result.parameters[ParameterKey::TE] = std::abs(result.parameters[ParameterKey::TE]);
    return result;
}

/// The middle value of `values` (which it reorders).
double Median(std::vector<double> values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

/// Times where the event may peak: where each file stands farthest above its median, in units
/// of its errors, over three points in a row (so that one wild point does not decide), and the
/// next brightest such places of all files together.
std::vector<double> PeakCandidates(const ObservedEvent& event)
{
    struct Bright {
        double time;
        double height;
    };
    std::vector<Bright> all;
    std::vector<double> candidates;
    for (const Photometry& file : event.Files()) {
        const double baseline = Median(file.flux);
        std::vector<std::size_t> order(file.time.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(),
                  [&](std::size_t x, std::size_t y) { return file.time[x] < file.time[y]; });
        Bright best{file.time[order[0]], -std::numeric_limits<double>::infinity()};
        for (std::size_t r = 1; r + 1 < order.size(); ++r) {
            double h[3];
            for (int d = 0; d < 3; ++d) {
                const std::size_t i = order[r + d - 1];
                h[d] = (file.flux[i] - baseline) / file.error[i];
            }
            std::sort(h, h + 3);
            const Bright here{file.time[order[r]], h[1]};
            all.push_back(here);
            if (here.height > best.height) {
                best = here;
            }
        }
        candidates.push_back(best.time);
    }
    std::sort(all.begin(), all.end(),
              [](const Bright& x, const Bright& y) { return x.height > y.height; });
    // Two more, a few days from those already chosen.
    for (const Bright& b : all) {
        if (candidates.size() >= event.Files().size() + 2) {
            break;
        }
        if (std::none_of(candidates.begin(), candidates.end(),
                         [&](double t) { return std::abs(t - b.time) < 3; })) {
            candidates.push_back(b.time);
        }
    }
    // Files that peak together give one candidate.
    std::vector<double> distinct;
    for (double t : candidates) {
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](double d) { return std::abs(t - d) < 0.5; })) {
            distinct.push_back(t);
        }
    }
    return distinct;
}

struct Scored {
    EventParameters parameters;
    double chi2;
};

constexpr double GridU0[] = {0.001, 0.003, 0.01, 0.03, 0.1, 0.2, 0.3, 0.5, 0.7, 1.0, 1.5};
constexpr int GridTECount = 16;  ///< t_E from 1 to 1000 days, evenly in its logarithm

/// The grid's points in order of χ², best first; those evaluated before a stop request.
std::vector<Scored> GridSearch(const ObservedEvent& event, const FitOptions& options)
{
    const EventModel pointSource;
    const std::vector<double> peaks = PeakCandidates(event);
    std::vector<Scored> scored;
    for (std::size_t c = 0; c < peaks.size(); ++c) {
        if (options.stop.stop_requested()) {
            break;
        }
        for (double u0 : GridU0) {
            for (int e = 0; e < GridTECount; ++e) {
                EventParameters p;
                p[ParameterKey::T0] = peaks[c];
                p[ParameterKey::U0] = u0;
                p[ParameterKey::TE] = std::pow(1000.0, e / (GridTECount - 1.0));
                scored.push_back({p, event.Evaluate(pointSource, p).chi2});
            }
        }
        if (options.progress) {
            options.progress({0.2 * (c + 1) / peaks.size(), 0});
        }
    }
    std::sort(scored.begin(), scored.end(),
              [](const Scored& x, const Scored& y) { return x.chi2 < y.chi2; });
    return scored;
}

/// The best few of the grid, one from each peak and t_E decade, so that the starts differ.
std::vector<EventParameters> DistinctStarts(const std::vector<Scored>& scored, std::size_t count)
{
    std::vector<EventParameters> starts;
    for (const Scored& s : scored) {
        if (starts.size() == count) {
            break;
        }
        const bool near = std::any_of(starts.begin(), starts.end(), [&](const EventParameters& p) {
            return p[ParameterKey::T0] == s.parameters[ParameterKey::T0] &&
                   std::abs(std::log10(p[ParameterKey::TE] / s.parameters[ParameterKey::TE])) <
                       0.5;
        });
        if (!near && std::isfinite(s.chi2)) {
            starts.push_back(s.parameters);
        }
    }
    return starts;
}

/// True when the Jacobian at `values` is finite and JᵀJ's smallest eigenvalue is at least
/// 10⁻¹² of its largest: curvature enough in every direction for a covariance.
bool WellConditioned(const ceres::CostFunction& cost, const std::vector<double>& values)
{
    const std::size_t n = values.size();
    const std::size_t rows = static_cast<std::size_t>(cost.num_residuals());
    std::vector<double> residuals(rows);
    std::vector<double> jacobian(rows * n);
    const double* parameters[] = {values.data()};
    double* jacobians[] = {jacobian.data()};
    if (!cost.Evaluate(parameters, residuals.data(), jacobians)) {
        return false;
    }
    Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n),
                                                   static_cast<Eigen::Index>(n));
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t m = 0; m < n; ++m) {
                normal(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(m)) +=
                    jacobian[i * n + j] * jacobian[i * n + m];
            }
        }
    }
    if (!normal.allFinite()) {
        return false;
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(normal,
                                                                Eigen::EigenvaluesOnly);
    const Eigen::VectorXd& eigenvalues = solver.eigenvalues();
    return solver.info() == Eigen::Success && eigenvalues(0) > 1e-12 * eigenvalues(eigenvalues.size() - 1);
}

/// Source radii a finite-source fit from the data starts from, around the point-source fit.
constexpr double RhoStarts[] = {0.001, 0.01, 0.1};


/// What the binary's workers share: the best model so far, the models counted, and the progress
/// calls, one at a time.
class BinarySearch {
public:
    explicit BinarySearch(const FitOptions& options) : options_(options) {}

    std::atomic<std::size_t> models{0};

    void Offer(const EventParameters& parameters, double chi2)
    {
        const std::lock_guard lock(mutex_);
        if (chi2 < bestChi2_) {
            bestChi2_ = chi2;
            best_ = parameters;
        }
        shownChi2_ = std::min(shownChi2_, chi2);
    }

    /// A χ² a descent has reached, for the progress only: its parameters come with Offer.
    void OfferChi2(double chi2)
    {
        const std::lock_guard lock(mutex_);
        shownChi2_ = std::min(shownChi2_, chi2);
    }

    void Report(double fraction)
    {
        const std::lock_guard lock(mutex_);
        if (options_.progress) {
            options_.progress({fraction, shownChi2_, models.load(std::memory_order_relaxed)});
        }
    }

    bool Stopped() const { return options_.stop.stop_requested(); }
    std::optional<EventParameters> Best() const
    {
        const std::lock_guard lock(mutex_);
        return std::isfinite(bestChi2_) ? std::optional(best_) : std::nullopt;
    }

private:
    const FitOptions& options_;
    mutable std::mutex mutex_;
    double bestChi2_ = std::numeric_limits<double>::infinity();
    double shownChi2_ = std::numeric_limits<double>::infinity();
    EventParameters best_;
};

/// Ends a descent at a stop request and reports its iterations.
class BinaryWatch final : public ceres::IterationCallback {
public:
    BinaryWatch(BinarySearch& search, double fraction) : search_(search), fraction_(fraction) {}

    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override
    {
        if (search_.Stopped()) {
            return ceres::SOLVER_ABORT;
        }
        search_.OfferChi2(2 * summary.cost);
        search_.Report(fraction_);
        return ceres::SOLVER_CONTINUE;
    }

private:
    BinarySearch& search_;
    double fraction_;
};

/// Runs work(i) for i from 0 to count − 1 on two threads, each taking the next i in turn.
template <typename Work>
void OnTwoThreads(std::size_t count, const Work& work)
{
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    std::jthread other(worker);
    worker();
}

/// The grid scanned around a binary's start: t_0 in steps of a quarter day, alpha of a degree
/// and s of 2 %, the other parameters as started. A caustic crossing a day off its place leaves
/// the descent in a local minimum; these steps place it within a few hours.
constexpr double ScanT0Step = 0.25;  ///< days
constexpr int ScanT0Half = 6;
constexpr double ScanAlphaStep = 1;  ///< degrees
constexpr int ScanAlphaHalf = 4;
constexpr double ScanSStep = 0.02;  ///< relative
constexpr int ScanSHalf = 3;
/// Descents from the grid's best this many distinct points.
constexpr std::size_t BinaryDescents = 4;
/// The share of a binary fit's progress the scan takes.
constexpr double ScanShare = 0.3;

EventParameters FitBinaryFrom(const ObservedEvent& event, const EventModel& model,
                              const EventParameters& start, BinarySearch& search)
{
    struct Trial {
        EventParameters parameters;
        int t0, alpha, s;  ///< grid steps from the start
        double chi2 = std::numeric_limits<double>::infinity();
    };
    std::vector<Trial> grid;
    for (int i = -ScanT0Half; i <= ScanT0Half; ++i) {
        for (int j = -ScanAlphaHalf; j <= ScanAlphaHalf; ++j) {
            for (int k = -ScanSHalf; k <= ScanSHalf; ++k) {
                Trial trial{start, i, j, k};
                trial.parameters[ParameterKey::T0] += i * ScanT0Step;
                trial.parameters[ParameterKey::Alpha] += j * ScanAlphaStep;
                trial.parameters[ParameterKey::S] *= 1 + k * ScanSStep;
                grid.push_back(trial);
            }
        }
    }
    OnTwoThreads(grid.size(), [&](std::size_t i) {
        if (search.Stopped()) {
            return;
        }
        grid[i].chi2 = event.Evaluate(model, grid[i].parameters).chi2;
        search.models.fetch_add(1, std::memory_order_relaxed);
        if (std::isfinite(grid[i].chi2)) {
            search.Offer(grid[i].parameters, grid[i].chi2);
        }
        if (i % 16 == 0) {
            search.Report(ScanShare * static_cast<double>(i) / static_cast<double>(grid.size()));
        }
    });
    std::sort(grid.begin(), grid.end(),
              [](const Trial& x, const Trial& y) { return x.chi2 < y.chi2; });
    // The best few that are not neighbours on the grid of one already chosen.
    std::vector<const Trial*> chosen;
    for (const Trial& trial : grid) {
        if (chosen.size() == BinaryDescents || !std::isfinite(trial.chi2)) {
            break;
        }
        const bool neighbour = std::any_of(chosen.begin(), chosen.end(), [&](const Trial* c) {
            return std::abs(c->t0 - trial.t0) <= 1 && std::abs(c->alpha - trial.alpha) <= 1 &&
                   std::abs(c->s - trial.s) <= 1;
        });
        if (!neighbour) {
            chosen.push_back(&trial);
        }
    }
    std::atomic<std::size_t> done{0};
    OnTwoThreads(chosen.size(), [&](std::size_t i) {
        if (search.Stopped()) {
            return;
        }
        BinaryWatch watch(search, ScanShare + (1 - ScanShare) * static_cast<double>(done) /
                                                  static_cast<double>(chosen.size()));
        const Refined refined = Refine(event, model, chosen[i]->parameters, watch, &search.models);
        search.Offer(refined.parameters, event.Evaluate(model, refined.parameters).chi2);
        ++done;
    });
    return search.Best().value_or(start);
}
}  // namespace

FitResult FitEvent(const ObservedEvent& event, const EventModel& model, const FitOptions& options)
{
    if (model.lens == EventLens::Binary) {
        FitResult result;
        if (!options.start) {
            result.parameters.values.fill(NaN);
            result.uncertainties.values.fill(NaN);
            result.evaluation = event.Evaluate(model, result.parameters);
            return result;
        }
        BinarySearch search(options);
        result.parameters = FitBinaryFrom(event, model, *options.start, search);
        result.cancelled = options.stop.stop_requested();
        result.evaluation = event.Evaluate(model, result.parameters);
        result.uncertainties = ParameterUncertainties(event, model, result.parameters);
        if (options.progress) {
            options.progress({1, result.evaluation.chi2,
                              search.models.load(std::memory_order_relaxed)});
        }
        return result;
    }
    double best = std::numeric_limits<double>::infinity();
    std::vector<EventParameters> starts;
    EventModel stage = model;
    if (options.start) {
        EventParameters start = *options.start;
        // A point source exactly behind the lens at an observed time is infinitely bright: the
        // start moves off the lens a little.
        if (!std::isfinite(event.Evaluate(model, start).chi2)) {
            double& u0 = start[ParameterKey::U0];
            u0 = std::max(std::abs(u0), 1e-3);
        }
        starts.push_back(start);
    } else {
        // The point source first; a disc's radius is found from the point source's fit.
        stage.finiteSource = false;
        starts = DistinctStarts(GridSearch(event, options), 4);
    }
    FitResult result;
    result.cancelled = options.stop.stop_requested();
    EventParameters found = starts.empty() ? EventParameters{} : starts.front();
    double foundChi2 = std::numeric_limits<double>::infinity();
    const auto refineAll = [&](const std::vector<EventParameters>& from, const EventModel& m,
                               double begin, double end) {
        for (std::size_t s = 0; s < from.size() && !result.cancelled; ++s) {
            const double width = (end - begin) / static_cast<double>(from.size());
            FitWatch watch(options, begin + width * s, begin + width * (s + 1), best);
            const Refined refined = Refine(event, m, from[s], watch);
            result.cancelled = refined.aborted || options.stop.stop_requested();
            const double chi2 = event.Evaluate(m, refined.parameters).chi2;
            if (chi2 < foundChi2) {
                found = refined.parameters;
                foundChi2 = chi2;
                best = std::min(best, chi2);
            }
        }
    };
    const bool discLater = model.finiteSource && stage.finiteSource != model.finiteSource;
    refineAll(starts, stage, options.start ? 0.0 : 0.2, discLater ? 0.5 : 1.0);
    if (discLater && !result.cancelled) {
        std::vector<EventParameters> discStarts;
        for (double rho : RhoStarts) {
            EventParameters p = found;
            p[ParameterKey::Rho] = rho;
            discStarts.push_back(p);
        }
        foundChi2 = std::numeric_limits<double>::infinity();
        refineAll(discStarts, model, 0.5, 1.0);
    }
    if (starts.empty()) {
        // Stopped before any trial: there is nothing to report.
        found.values.fill(NaN);
    }
    result.parameters = found;
    result.evaluation = event.Evaluate(model, found);
    result.uncertainties = ParameterUncertainties(event, model, found);
    if (model.finiteSource && (found[ParameterKey::Rho] <= MinRho * (1 + 1e-9) ||
                               found[ParameterKey::Rho] >= MaxRho * (1 - 1e-9))) {
        // Held at a bound, the disc's radius has no curvature to measure it by.
        result.uncertainties[ParameterKey::Rho] = NaN;
    }
    if (options.progress) {
        options.progress({1, result.evaluation.chi2});
    }
    return result;
}

EventParameters ParameterUncertainties(const ObservedEvent& event, const EventModel& model,
                                       const EventParameters& parameters)
{
    const std::vector<ParameterKey> keys = ParameterKeys(model);
    std::vector<double> values;
    for (ParameterKey key : keys) {
        values.push_back(parameters[key]);
    }
    EventParameters result;
    result.values.fill(0);
    for (ParameterKey key : keys) {
        result[key] = NaN;
    }
    auto* cost = new EventCost(event, model);
    ceres::Problem problem;
    problem.AddResidualBlock(cost, nullptr, std::vector<double*>{values.data()});
    if (!WellConditioned(*cost, values)) {
        // Ceres would refuse it too, but with a message on standard error.
        return result;
    }
    ceres::Covariance::Options options;
    options.algorithm_type = ceres::DENSE_SVD;
    options.num_threads = 1;
    ceres::Covariance covariance(options);
    std::vector<double> matrix(keys.size() * keys.size(), NaN);
    const std::vector<const double*> blocks{values.data()};
    const bool found = covariance.Compute(blocks, &problem) &&
                       covariance.GetCovarianceBlock(values.data(), values.data(), matrix.data());
    for (std::size_t j = 0; j < keys.size(); ++j) {
        const double variance = matrix[j * keys.size() + j];
        result[keys[j]] = found && variance >= 0 ? std::sqrt(variance) : NaN;
    }
    return result;
}

}  // namespace lens::events

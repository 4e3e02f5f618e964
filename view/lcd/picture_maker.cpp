/*
 * Makes the PNGs of /screen.png on a pool thread so the I/O thread keeps serving. Each picture's
 * key joins the page version with every option. The most recently used pictures are kept and
 * answered at once, and a request for a picture already being drawn joins that picture's waiters.
 * New drawings are refused beyond a count and a pixel total. A finished picture is posted back to
 * the I/O thread, where Drawn keeps it and calls every waiter. Stop drops all pending work, and
 * any result that arrives after it is ignored.
 */
#include "view/lcd/picture_maker.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <utility>

#include "platform/programs/platform.h"

namespace view {

namespace net = boost::asio;

namespace {
// How many finished pictures are kept, with the most recently used at the front.
constexpr std::size_t kKeptPictures = 8;
}  // namespace

PictureMaker::PictureMaker(net::io_context& io, std::size_t max_waiting,
                           std::uint64_t max_waiting_pixels)
    : io_(io), max_waiting_(max_waiting), max_waiting_pixels_(max_waiting_pixels) {
    // Its one thread gives way to the I/O thread, which sends the events.
    net::post(pool_, [] { platform::programs::LowerThisThreadsPriority(); });
}

PictureMaker::~PictureMaker() { Stop(); }

// A new page version or any changed option gives a different key, so a kept picture never stands
// for other content.
std::string PictureMaker::Key(std::uint64_t version, const PictureOptions& options) {
    return std::to_string(version) + " " + DisplaySizeName(options.size) + " " +
           std::to_string(static_cast<int>(options.rom)) + " " + ThemeName(options.theme) + " " +
           std::to_string(options.scale);
}

bool PictureMaker::Make(const Rows& bytes, std::uint64_t version, const PictureOptions& options,
                        Done done) {
    const std::string key = Key(version, options);
    for (auto kept = kept_.begin(); kept != kept_.end(); ++kept) {
        if (kept->key != key) continue;
        // A hit moves to the front, and its callback runs at once on the caller's thread.
        kept_.splice(kept_.begin(), kept_, kept);
        done(kept_.front().png);
        return true;
    }
    // After Stop, only kept pictures are served.
    if (*stopped_) return false;
    // A picture already being drawn is shared by everyone who asks for it.
    for (Drawing& drawing : drawing_) {
        if (drawing.key != key) continue;
        drawing.waiting.push_back(std::move(done));
        return true;
    }
    const std::uint64_t pixels = PicturePixels(options);
    // The first drawing is admitted whatever its pixel count, so a single large picture is never
    // refused by the pixel limit alone.
    if (drawing_.size() >= max_waiting_ ||
        (!drawing_.empty() && waiting_pixels_ + pixels > max_waiting_pixels_))
        return false;
    waiting_pixels_ += pixels;
    drawing_.push_back({key, pixels, {std::move(done)}});
    // The I/O thread's run() lasts at least until the pictures are back.
    if (!work_) work_.emplace(io_.get_executor());
    // bytes and options are copied into the task, so the drawing does not read the caller's data.
    // The stopped flag is shared, so a result that arrives after Stop is dropped without using
    // this.
    net::post(pool_, [this, stopped = stopped_, bytes, key, options] {
        auto png = std::make_shared<const std::string>(RenderPng(bytes, options));
        net::post(io_, [this, stopped, key, png] {
            if (!*stopped) Drawn(key, png);
        });
    });
    return true;
}

// Runs on the I/O thread. A key that is no longer drawing, for example after a Stop, still gets
// kept, with nobody to call.
void PictureMaker::Drawn(const std::string& key, std::shared_ptr<const std::string> png) {
    std::vector<Done> waiting;
    for (auto drawing = drawing_.begin(); drawing != drawing_.end(); ++drawing) {
        if (drawing->key != key) continue;
        waiting = std::move(drawing->waiting);
        waiting_pixels_ -= drawing->pixels;
        drawing_.erase(drawing);
        break;
    }
    // Releasing the work guard once nothing is drawing lets io.run() return after a stop.
    if (drawing_.empty()) work_.reset();
    kept_.push_front({key, png});
    // The least recently used picture is dropped beyond kKeptPictures.
    if (kept_.size() > kKeptPictures) kept_.pop_back();
    for (const Done& done : waiting) done(png);
}

void PictureMaker::Stop() {
    // Calling Stop again does nothing. Waiters are discarded without being called, and the pool is
    // joined so no drawing outlives the maker.
    if (*stopped_) return;
    *stopped_ = true;
    work_.reset();
    drawing_.clear();  // the requests waiting hold their connections
    waiting_pixels_ = 0;
    pool_.stop();
    pool_.join();
}

}  // namespace view

/*
 * Runs one asynchronous accept per endpoint and arms the next after each completion, directly
 * after a success and through a timer after a failure. Each completion passes from Done to the
 * callback and then to Resume. The state is shared between the loop object and its pending
 * handlers, and one mutex guards the closed flag, the running count and the acceptors. Callbacks
 * run without that mutex, and Close waits until the running count is zero.
 */
#include "platform/accept_loop.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace grevik {

using boost::asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);

}  // namespace

struct AcceptLoop::State {
  struct Binding {
    explicit Binding(boost::asio::io_context& io) : acceptor(io), retry(io) {}
    tcp::acceptor acceptor;
    boost::asio::steady_timer retry;
  };

  State(boost::asio::io_context& io, const Accepted& accepted, const Failed& failed)
      : io(io), accepted(accepted), failed(failed) {}

  // With mutex held.
  static void Arm(const std::shared_ptr<State>& self, Binding& binding) {
    // The strand becomes the executor of the accepted socket. Capturing self keeps the state alive
    // while the accept is pending, and with it the binding, which is captured only by reference.
    binding.acceptor.async_accept(boost::asio::make_strand(self->io),
                                  [self, &binding](const error_code& error, tcp::socket socket) {
                                    self->Done(self, binding, error, std::move(socket));
                                  });
  }

  void Done(const std::shared_ptr<State>& self, Binding& binding, const error_code& error,
            tcp::socket socket) {
    {
      // The closed check and the increment share one lock, so Close either sees this callback in
      // the count or stops it from starting. A socket that arrives after closing is destroyed,
      // which closes it.
      std::lock_guard hold(mutex);
      if (closed) return;
      ++running;
    }
    // Accepting goes on even when a callback throws (the io_context's thread reports it).
    struct Resume {
      // Being a destructor, this runs when the callback returns and also when it throws, so the
      // count always goes down again and Close cannot wait for ever on a callback that threw.
      ~Resume() { self->Resume(self, binding, failure); }
      const std::shared_ptr<State>& self;
      Binding& binding;
      bool failure;
    } resume{self, binding, static_cast<bool>(error)};
    if (!error) {
      accepted(std::move(socket));
    } else if (failed) {
      failed(error);
    }
  }

  // Arms the next accept, after a pause when this one failed.
  void Resume(const std::shared_ptr<State>& self, Binding& binding, bool failure) {
    std::lock_guard hold(mutex);
    // Comes before the closed check, because a waiting Close needs the count to fall even though
    // nothing is armed again.
    --running;
    idle.notify_all();
    if (closed) return;
    if (!failure) return Arm(self, binding);
    binding.retry.expires_after(kAcceptRetryDelay);
    binding.retry.async_wait([self, &binding](const error_code&) {
      // The handler also runs when the timer is cancelled, so the closed flag decides, not the
      // error code.
      std::lock_guard hold(self->mutex);
      if (!self->closed) Arm(self, binding);
    });
  }

  boost::asio::io_context& io;
  // Copies: the handlers may outlive the loop object, though never run its callbacks then.
  Accepted accepted;
  Failed failed;

  // Guards the acceptors too: handlers re-arm them while Close may be closing them.
  mutable std::mutex mutex;
  std::condition_variable idle;
  std::vector<std::unique_ptr<Binding>> bindings;
  bool closed = false;
  int running = 0;  // callbacks under way
};

AcceptLoop::AcceptLoop(boost::asio::io_context& io, Accepted accepted, Failed failed)
    : io_(io), accepted_(std::move(accepted)), failed_(std::move(failed)) {}

AcceptLoop::~AcceptLoop() {
  Close();
}

void AcceptLoop::Open(const std::vector<tcp::endpoint>& endpoints, int backlog) {
  Close();
  // Held locally until every endpoint listens. When open, bind or listen throws, this state is
  // destroyed with the acceptors opened so far, and state_ stays null.
  auto state = std::make_shared<State>(io_, accepted_, failed_);
  for (const tcp::endpoint& endpoint : endpoints) {
    auto binding = std::make_unique<State::Binding>(io_);
    tcp::acceptor& acceptor = binding->acceptor;
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(backlog);
    state->bindings.push_back(std::move(binding));
  }
  // An accept may complete on another thread as soon as it is armed; its handler then waits for
  // this lock until all bindings are armed and state_ is set.
  std::lock_guard hold(state->mutex);
  for (auto& binding : state->bindings) State::Arm(state, *binding);
  state_ = std::move(state);
}

void AcceptLoop::Close() {
  if (!state_) return;
  std::unique_lock hold(state_->mutex);
  state_->closed = true;
  for (auto& binding : state_->bindings) {
    error_code ignored;
    binding->acceptor.close(ignored);
    binding->retry.cancel();
  }
  // Waiting releases the mutex, which Resume needs in order to lower the count. A callback that
  // called Close would wait here for its own end.
  state_->idle.wait(hold, [this] { return state_->running == 0; });
  // Unlocked first, because the reset may free the state and the mutex in it.
  hold.unlock();
  state_.reset();
}

bool AcceptLoop::IsOpen() const {
  return state_ != nullptr;
}

std::vector<tcp::endpoint> AcceptLoop::LocalEndpoints() const {
  std::vector<tcp::endpoint> endpoints;
  if (!state_) return endpoints;
  std::lock_guard hold(state_->mutex);
  for (const auto& binding : state_->bindings) {
    error_code error;
    // An acceptor that cannot report its address is left out, so the result may be shorter than
    // the list given to Open.
    tcp::endpoint endpoint = binding->acceptor.local_endpoint(error);
    if (!error) endpoints.push_back(endpoint);
  }
  return endpoints;
}

}  // namespace grevik

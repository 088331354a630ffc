// The routes of the typed notifications: one line per event, naming its
// event word and the client's handler; the handler's type names the record
// and with it the field listing that reads it.
#include "threaded/EventDispatch.h"

#include <functional>
#include <string_view>

#include "threaded/EventReading.h"

namespace korvane {
namespace {

using Client = TThreadedKorvaneTS3;

// The record type of a handler member.
template <class Member>
struct EventOf;
template <class Event>
struct EventOf<TEventHandler<Event> Client::*> {
  using type = Event;
};

struct Route {
  std::string_view word;
  bool (*isSet)(const Client& client);
  void (*deliver)(const NotifyDelivery& delivery, std::string_view data, HandlerCalls& calls);
};

template <auto Handler>
bool IsSet(const Client& client) {
  return static_cast<bool>(client.*Handler);
}

template <auto Handler>
void Deliver(const NotifyDelivery& delivery, std::string_view data, HandlerCalls& calls) {
  using Event = typename EventOf<decltype(Handler)>::type;
  if (delivery.client == nullptr || !(delivery.client->*Handler)) return;
  const std::optional<std::vector<Event>> events = detail::ReadEvents<Event>(data);
  if (!events) return;
  for (const Event& event : *events) {
    if (delivery.client == nullptr) return;  // a handler destroyed the client
    // The handler set now decides: one before may have changed it.
    if (const std::function<void(const Event&)> handler = (delivery.client->*Handler).Get()) {
      calls.Run([&] { handler(event); });
    }
  }
}

template <auto Handler>
constexpr Route RouteTo(std::string_view word) {
  return {word, &IsSet<Handler>, &Deliver<Handler>};
}

constexpr Route kRoutes[] = {
    RouteTo<&Client::OnClientEnterView>("notifycliententerview"),
    RouteTo<&Client::OnClientLeftView>("notifyclientleftview"),
    RouteTo<&Client::OnClientMoved>("notifyclientmoved"),
    RouteTo<&Client::OnTextMessage>("notifytextmessage"),
    RouteTo<&Client::OnServerEdited>("notifyserveredited"),
    RouteTo<&Client::OnChannelEdited>("notifychanneledited"),
    RouteTo<&Client::OnChannelDescriptionChanged>("notifychanneldescriptionchanged"),
    RouteTo<&Client::OnChannelCreated>("notifychannelcreated"),
    RouteTo<&Client::OnChannelDeleted>("notifychanneldeleted"),
    RouteTo<&Client::OnChannelMoved>("notifychannelmoved"),
    RouteTo<&Client::OnChannelPasswordChanged>("notifychannelpasswordchanged"),
    RouteTo<&Client::OnTokenUsed>("notifytokenused"),
};

}  // namespace

bool AnyEventHandler(const Client& client) {
  for (const Route& route : kRoutes) {
    if (route.isSet(client)) return true;
  }
  return false;
}

void DeliverEvents(const NotifyDelivery& delivery, const TNotifyMemory& notification, HandlerCalls& calls) {
  for (const Route& route : kRoutes) {
    if (route.word == notification.EventName) return route.deliver(delivery, notification.Data, calls);
  }
}

}  // namespace korvane

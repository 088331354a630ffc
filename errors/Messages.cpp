/*
 * Builds the finished message text from an id and its arguments. FormatMessage finds the template
 * in a constant table, then walks it once byte by byte, widening line ends and handing each
 * placeholder's argument to AppendArg. The arguments carry no names, so a template and the calls
 * that use it have to agree on their order. Nothing here is changed after compile time, so calls
 * from several threads don't disturb each other.
 */
#include "errors/Messages.h"

#include <iterator>
#include <string_view>

namespace korvane::detail {
namespace {

// One row of the table. The text is a view of a string literal, which lives as long as the
// program, so a row owns nothing and the table needs no set-up at run time.
struct MessageText {
  MessageId id;
  std::string_view text;  // lines separated by "\n"; joined by CR LF when built
};

// Rows are found by id, so their order is free, but the order of placeholders within a row is not:
// moving one in a translation gives it another argument. TransferSilent, for example, takes the
// file name, the milliseconds, the bytes done and the total, in that order. Write "\n" alone for a
// line break, because the CR is added when the message is built.
constexpr MessageText kMessages[] = {
    {MessageId::QueryFailed,
     "Die Abfrage konnte nicht ausgeführt werden.\n"
     "Befehlsname: %s\n"
     "Fehlertext: %s\n"
     "Fehlercode: %d"},
    {MessageId::QueryFailedPermission,
     "Die Abfrage konnte nicht ausgeführt werden, da du nicht die nötigen Rechte besitzt.\n"
     "Befehlsname: %s\n"
     "Fehlertext: %s\n"
     "Fehlercode: %d\n"
     "Fehlendes Recht: %s"},
    {MessageId::AnswerTimeout,
     "Die Abfrage wurde nicht innerhalb von 5 Sekunden erfüllt.\n"
     "Entweder hast du die Verbindung verloren, wurdest für Flooden gekickt oder der Server war zu langsam.\n"
     "Tritt der Fehler beim Einloggen auf, warte einige Minuten und erhöhe die „Befehle bis Flood“."},
    {MessageId::FtInitFailed,
     "Es konnte kein Dateiübertragungs-Schlüssel angefordert werden.\n"
     "Status: %d\n"
     "Fehlertext: %s\n"
     "Dateigröße: %d Bytes"},
    {MessageId::NotConnected, "Es besteht keine Verbindung zum Server; der Befehl wurde nicht gesendet."},
    {MessageId::NoAnswerYet, "Es liegt noch keine Antwort des Servers vor, die geprüft werden könnte."},
    {MessageId::NotANumber, "„%s“ ist keine gültige Zahl."},
    {MessageId::ConnectionLost, "Die Verbindung zum Server wurde getrennt, bevor die Antwort vollständig war."},
    {MessageId::AnswerTooLarge,
     "Die Antwort des Servers ist größer als %d Bytes; die Verbindung wurde getrennt."},
    {MessageId::AnswerOverdue,
     "Eine Antwort des Servers ist auch nach einer weiteren Wartezeit ausgeblieben; die Verbindung wurde "
     "getrennt, damit keine spätere Antwort einem falschen Befehl zugeordnet wird."},
    {MessageId::RefusedKey,
     "Der Schlüssel „%s“ ist ungültig: ein Schlüssel darf nicht leer sein und keine Leerzeichen, "
     "kein „=“, kein „|“ und keine Steuerzeichen enthalten. Es wurde nichts gesendet."},
    {MessageId::RefusedCommandText,
     "Der Befehl enthält einen Zeilenumbruch und würde so weitere Befehle senden. Es wurde nichts gesendet."},
    {MessageId::RefusedVerbatimText,
     "Der unverändert zu sendende Text enthält einen Zeilenumbruch und würde so weitere Befehle senden. "
     "Es wurde nichts gesendet."},
    {MessageId::RefusedCharacter, "Das Zeichen %s kann nicht gesendet werden. Es wurde nichts gesendet."},
    {MessageId::ListTooShort,
     "Die Liste „%s“ hat %d Einträge, gebraucht werden mindestens %d. Es wurde nichts gesendet."},
    {MessageId::KeysAndLists, "Jede Liste braucht genau einen Schlüssel. Es wurde nichts gesendet."},
    {MessageId::NothingToAnswer,
     "Auf diesen Befehl käme keine Antwort: er beendet keine Zeile, die der Server beantwortet. "
     "Es wurde nichts gesendet."},
    {MessageId::AnswerCollected, "Diese Antwort wurde bereits abgeholt oder nie angefordert."},
    {MessageId::BadPieceOfList, "„%s“ ist keine gültige Zahl in der Liste „%s=%s“ der Antwort."},
    {MessageId::SshConnectFailed, "SSH-Verbindung zu %s nicht möglich: %s"},
    {MessageId::SshHostKeyUnknown,
     "Der Hostschlüssel von %s ist unbekannt: die Datei „%s“ führt ihn nicht.\n"
     "Fingerabdruck: %s\n"
     "Vergleiche ihn mit dem Schlüssel des Servers und nimm ihn dann in die Datei auf oder gib ihn "
     "ausdrücklich an. Es wurde nichts gesendet."},
    {MessageId::SshHostKeyChanged,
     "ACHTUNG: Der Hostschlüssel von %s ist ein anderer als der in der Datei „%s“. "
     "Jemand könnte die Verbindung abhören.\n"
     "Fingerabdruck: %s\n"
     "Es wurde nichts gesendet."},
    {MessageId::SshHostKeyUnchecked,
     "Der Hostschlüssel von %s (Fingerabdruck %s) kann nicht geprüft werden: %s\n"
     "Es wurde nichts gesendet."},
    {MessageId::SshHostKeyNotRemembered, "Der Hostschlüssel kann nicht in die Datei „%s“ eingetragen werden: %s"},
    {MessageId::SshAuthenticationFailed,
     "Der SSH-Server %s hat die Anmeldung als „%s“ abgelehnt: Benutzername, Passwort oder Schlüssel "
     "stimmen nicht."},
    {MessageId::SshKeyFileUnreadable,
     "Der private Schlüssel „%s“ kann nicht gelesen werden (fehlt die Datei, oder stimmt die Passphrase nicht?)."},
    {MessageId::SshChannelFailed, "Der SSH-Server %s hat keine Abfrage-Sitzung geöffnet: %s"},
    {MessageId::SshClosed, "Die SSH-Verbindung wurde vom Server geschlossen."},
    {MessageId::SshReadFailed, "Fehler beim Lesen über SSH von %s: %s"},
    {MessageId::SshWriteFailed, "Fehler beim Senden über SSH an %s: %s"},
    {MessageId::SshReadTimeout, "Zeitüberschreitung beim Lesen über SSH von %s."},
    {MessageId::SshNotConnected, "Keine SSH-Verbindung zu %s."},
    {MessageId::TransferClosedEarly,
     "Der Server hat die Datenverbindung der Dateiübertragung „%s“ nach %d von %d Bytes geschlossen; "
     "die Übertragung ist unvollständig."},
    {MessageId::TransferBrokenOff,
     "Die Datenverbindung der Dateiübertragung „%s“ ist nach %d von %d Bytes abgebrochen: %s"},
    {MessageId::TransferSilent,
     "Über die Datenverbindung der Dateiübertragung „%s“ ist %d ms lang nichts übertragen worden; "
     "abgebrochen nach %d von %d Bytes."},
    {MessageId::TransferTooManyBytes,
     "Der Server hat für „%s“ mehr als die angekündigten %d Bytes gesendet; die Daten wurden verworfen."},
    {MessageId::TransferResumeBeyondEnd,
     "Der Server will das Hochladen von „%s“ bei Byte %d fortsetzen, die Datei hat aber nur %d Bytes."},
    {MessageId::TransferSourceShrank,
     "Die Datei „%s“ ist während des Hochladens kürzer geworden: nach %d statt %d Bytes war sie zu Ende."},
    {MessageId::TransferNoPort, "Die Antwort auf „%s“ für „%s“ nennt keinen Port für die Datenverbindung."},
    {MessageId::TransferNoKey, "Die Antwort auf „%s“ für „%s“ nennt keinen Übertragungsschlüssel."},
    {MessageId::TransferNegativeSize, "Die Antwort auf „%s“ für „%s“ nennt eine negative Dateigröße (%d)."},
    {MessageId::TransferTooLarge,
     "Die Datei „%s“ ist %d Bytes groß, erlaubt sind höchstens %d Bytes; es wurde nichts heruntergeladen."},
    {MessageId::TransferCancelled, "Die Dateiübertragung „%s“ wurde nach %d von %d Bytes abgebrochen."},
    {MessageId::TransferNotConfirmed,
     "Der Server hat die Datenverbindung nach dem letzten Byte von „%s“ zurückgesetzt; ob die Datei "
     "vollständig angekommen ist, ist ungewiss."},
    {MessageId::ResumeAndOverwrite,
     "Ein Hochladen kann eine Datei fortsetzen oder überschreiben, nicht beides. Es wurde nichts gesendet."},
};

// The type held in the variant decides the form, not the letter after the "%": a number given to
// "%s" still comes out as decimal digits. Negative numbers keep their sign, so a size of -5 reads
// "-5" in TransferNegativeSize.
void AppendArg(std::string& out, const MessageArg& arg) {
  if (const auto* text = std::get_if<std::string>(&arg)) {
    out += *text;
  } else {
    // Holds only while MessageArg has just these two alternatives. With a third, std::get would
    // throw std::bad_variant_access for it.
    out += std::to_string(std::get<int64_t>(arg));
  }
}

}  // namespace

// For QueryFailed with "clientlist", "x" and 512, the lines after the first become "Befehlsname:
// clientlist", "Fehlertext: x" and "Fehlercode: 512", with CR LF between them and none at the end.
// The result is a string of its own and keeps no reference to the arguments.
std::string FormatMessage(MessageId id, std::initializer_list<MessageArg> args) {
  std::string_view text;
  // The scan runs to the end, so of two rows with the same id the later would win. An id without a
  // row leaves the view empty, and the result is then an empty string.
  for (const auto& message : kMessages) {
    if (message.id == id) text = message.text;
  }
  std::string out;
  // Moves on by one per placeholder and never back, so a value needed twice in a text has to be
  // passed twice. Arguments left over at the end are ignored.
  auto nextArg = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Only breaks of the template are widened: "a\nb" becomes "a\r\nb", while a line break inside
    // an argument stays as it was passed.
    if (c == '\n') {
      out += "\r\n";
    } else if (c == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd')) {
      // Arguments are inserted as they are: a "%" inside one is never read
      // as a placeholder.
      if (nextArg != args.end()) AppendArg(out, *nextArg++);
      // Steps over the letter, and the loop's own increment then goes past it. In "%d Bytes" with
      // 7, i goes from 0 to 1 here and to 2 in the loop, giving "7 Bytes"; without this step it
      // would read "7d Bytes". The step is taken even when the arguments have run out, so such a
      // placeholder vanishes from the text.
      ++i;
    } else {
      // Also takes a "%" that starts no placeholder, be it the last byte or one before another
      // character; "%%" is no escape and stays two signs. The bytes of umlauts and quotation marks
      // pass through one at a time and unchanged.
      out += c;
    }
  }
  return out;
}

}  // namespace korvane::detail

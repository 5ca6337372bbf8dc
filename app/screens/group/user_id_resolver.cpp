/*
 * Turns a typed identifier into user ids: pattern checks decide between taking a UUID as it
 * stands, the phone search and the general search, and resolveUserId gathers the candidates these
 * return, drops people already in the group and gives back an id, a list to choose from, or an
 * error text.
 */
#include "screens/group/user_id_resolver.h"

#include "services/api_service.h"

#include <QRegularExpression>

namespace veyra {

namespace {

// Missing or null fields become empty; a non-string value keeps its JSON text, so a numeric id 42
// becomes "42".
std::optional<UserCandidate> candidateOf(const Json &user)
{
    if (!user.is_object())
        return std::nullopt;
    const auto text = [&user](const char *key) {
        const auto found = user.find(key);
        if (found == user.end() || found->is_null())
            return QString();
        return found->is_string() ? QString::fromStdString(found->get<std::string>())
                                  : QString::fromStdString(found->dump());
    };
    return UserCandidate { text("id"), text("nickname"), text("login_id") };
}

} // namespace

bool looksLikeUuid(const QString &text)
{
    // Anchored to the whole text: "$" alone would also accept a final line feed.
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(QStringLiteral(
        "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")));
    return uuid.match(text).hasMatch();
}

bool looksLikePhone(const QString &text)
{
    // Only the ASCII digits: \d would also take the digits of other scripts.
    static const QRegularExpression phone(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6,}")));
    return phone.match(text).hasMatch();
}

QCoro::Task<UserResolution> resolveUserId(ApiService &api, QString text, QSet<QString> memberIds)
{
    // Taken without asking the server and without checking memberIds.
    if (looksLikeUuid(text))
        co_return UserResolution { .userId = text };

    QList<UserCandidate> candidates;
    bool triedPhone = false;
    if (looksLikePhone(text)) {
        QCoro::Task<ApiResponse> asking = api.searchUserByPhone(text);
        const ApiResponse response = co_await std::move(asking);
        if (response.isSuccess() && response.data && response.data->is_object()) {
            const auto id = response.data->find("id");
            if (id != response.data->end() && !id->is_null()) {
                if (const std::optional<UserCandidate> one = candidateOf(*response.data)) {
                    candidates << *one;
                    // Set only when the phone search found someone; a failed or empty phone search
                    // falls through to the general search with the same text, with no error shown.
                    triedPhone = true;
                }
            }
        }
    }
    if (!triedPhone) {
        QCoro::Task<ApiResponse> asking = api.searchUsers(text);
        const ApiResponse response = co_await std::move(asking);
        // A failed general search is the only failure reported as such; data that is not an array
        // gives no candidates and ends in the not-found text.
        if (!response.isSuccess() || !response.data)
            co_return UserResolution { .error = response.errorOr(QStringLiteral("搜索失败")) };
        if (response.data->is_array()) {
            for (const Json &user : *response.data) {
                if (const std::optional<UserCandidate> one = candidateOf(user))
                    candidates << *one;
            }
        }
    }
    candidates.removeIf(
        [&memberIds](const UserCandidate &candidate) { return memberIds.contains(candidate.id); });
    if (candidates.isEmpty())
        co_return UserResolution { .error = QStringLiteral("未找到该用户（或已在群中）") };
    // Exactly one left gives its id directly; two or more go back as choices with no id set.
    if (candidates.size() == 1)
        co_return UserResolution { .userId = candidates.first().id };
    co_return UserResolution { .choices = candidates };
}

} // namespace veyra

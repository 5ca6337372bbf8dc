#pragma once

#include "devserver/state_builder.h"
#include "support/dev_server_fixture.h"

namespace veyra::test {

// Accounts of the message-center tests: an operator, a plain user and the bots that post to them.
inline constexpr SeedAccount kOperator { "u1", "op", "op-pass" };
inline constexpr SeedAccount kPlainUser { "u2", "plain", "plain-pass" };

// Two bot conversations of the operator and one of the plain user, each with requests,
// consultations and receipts; one request of the operator is answered already.
inline devserver::StateBuilder centerState()
{
    devserver::StateBuilder builder;
    builder.user("u1", "op", "op-pass", QStringLiteral("运营"))
        .role("u1", "superadmin")
        .user("u2", "plain", "plain-pass", QStringLiteral("普通用户"))
        .user("b1", "ops-bot", "b1-pass", QStringLiteral("工单助手"))
        .user("b2", "help-bot", "b2-pass", QStringLiteral("咨询助手"))
        .botChat("ops", "u1", "b1")
        .botChat("help", "u1", "b2")
        .botChat("plainops", "u2", "b1")
        .privateChat("p1", "u1", "u2")
        .message("ops", "b1", QStringLiteral("📥 权限开通申请 #1024\n申请人：赵"))
        .message("help", "b2", QStringLiteral("💬 用户咨询：授权过期\n机器码 VX-7781"))
        .message("ops", "b1", QStringLiteral("✅ 每日备份完成"))
        .message("ops", "b1", QStringLiteral("📥 权限开通申请 #1025"))
        .message("ops", "b1", QStringLiteral("📥 权限开通申请 #1026"))
        .message("ops", "u1", QStringLiteral("通过 1026"))
        .message("help", "b2", QStringLiteral("💬 用户咨询：无法登录"))
        .message("p1", "u2", QStringLiteral("📥 #1 not a bot"))
        .message("plainops", "b1", QStringLiteral("📥 权限开通申请 #2001"))
        .message("plainops", "b1", QStringLiteral("💬 用户咨询：共享盘\n机器码 LXY-2024"))
        .message("plainops", "b1", QStringLiteral("✅ 周报已归档"));
    return builder;
}

} // namespace veyra::test

// English forms of the fixed Chinese texts and notices of the views that
// the static and dynamic tables do not list (the guest and binding notices, the
// Teams view's composed parts, the Team operations' results and dialogs);
// consulted after them.
export const desktopSupplementEnglish: Readonly<Record<string, string>> = {
  "不注册，直接开始":
    "Start without an account",
  "正在绑定…":
    "Binding…",
  "仅当前设备":
    "This device only",
  "重试":
    "Retry",
  "放弃此修改":
    "Discard this change",
  "同步队列":
    "Sync queue",
  "游客工作区":
    "Guest workspace",
  "等待删除":
    "Pending deletion",
  "计划删除时间：":
    "Scheduled for deletion: ",
  "。恢复前禁止内容变更和邀请。":
    ". Content changes and invitations are blocked until the Team is restored.",
  "来源":
    "from",
  "成员邀请":
    "Member invitation",
  "管理员邀请":
    "Admin invitation",
  "有效":
    "Active",
  "已过期":
    "Expired",
  "已撤销":
    "Revoked",
  "已进入游客工作区：内容仅保存在当前设备，绑定账号后才能跨设备同步或使用 Team。":
    "You are in a guest workspace: content stays on this device only. Bind an account to sync across devices or use Teams.",
  "已进入游客工作区：内容仅保存在当前设备，绑定账号后才能跨设备同步或使用 Team。；服务端暂时不可用，变更会保留在本机队列。":
    "You are in a guest workspace: content stays on this device only. Bind an account to sync across devices or use Teams. The service is unavailable for now; changes stay in the local queue.",
  "账号已创建，请验证邮箱后再使用跨设备同步和 Team。":
    "Account created. Verify your email before using cross-device sync and Teams.",
  "账号已创建，请验证邮箱后再使用跨设备同步和 Team。；服务端暂时不可用，变更会保留在本机队列。":
    "Account created. Verify your email before using cross-device sync and Teams. The service is unavailable for now; changes stay in the local queue.",
  "账号已绑定，游客数据已按你的选择处理。":
    "Account bound. Your guest data was handled as you chose.",
  "账号已绑定，游客数据已按你的选择处理。；服务端暂时不可用，变更会保留在本机队列。":
    "Account bound. Your guest data was handled as you chose. The service is unavailable for now; changes stay in the local queue.",
  "无法创建游客工作区，请重试。":
    "Could not create a guest workspace. Please try again.",
  "绑定账号失败，请重试。":
    "Could not bind the account. Please try again.",
  "账号已创建，但本机登录状态保存失败，请重试。":
    "The account was created, but the sign-in could not be saved on this device. Please try again.",
  "服务端没有返回有效会话":
    "The service did not return a valid session",
  "验证邮件发送失败，请稍后重试。":
    "Could not send the verification email. Please try again later.",
  "暂时无法检查验证状态，请稍后重试。":
    "Cannot check the verification status right now. Please try again later.",
  "确认撤销此邀请？":
    "Revoke this invitation?",
  "邀请已撤销。":
    "Invitation revoked.",
  "已编辑并发布 Team 新版本。":
    "Edited and published a new Team version.",
  "确认恢复此版本的正文与变量并立即发布？标题、描述和附件保持当前状态。":
    "Restore this version's body and variables and publish it now? The title, description and attachments stay as they are.",
  "Team 名称已更新。":
    "Team name updated.",
  "成员角色已更新。":
    "Member role updated.",
  "确认移除此成员？其 Team 权限会立即失效。":
    "Remove this member? Their Team access ends immediately.",
  "成员已移除，权限即时失效。":
    "Member removed; their access has ended.",
  "确认将 Team 所有权转给此成员？":
    "Transfer Team ownership to this member?",
  "Team 所有权已转移。":
    "Team ownership transferred.",
  "确认离开此 Team？":
    "Leave this Team?",
  "已离开 Team。":
    "You left the Team.",
  "确认进入 30 天删除等待期？期间禁止内容变更。":
    "Start the 30-day deletion period? Content changes are blocked during it.",
  "Team 已进入 30 天删除等待期。":
    "The Team is now in its 30-day deletion period.",
  "Team 已恢复。":
    "Team restored.",
  "Artifact 已安装并写入审计记录。":
    "Artifact installed and recorded in the audit log.",
  "安装记录已移除。":
    "Installation record removed.",
  "请确认网络和 Team 权限。":
    "Check your network and your Team access.",
  "无法打开系统浏览器。请复制下面的登录地址，在任意浏览器中打开并完成登录。":
    "The system browser could not be opened. Copy the sign-in address below, open it in any browser and finish signing in there.",
  "登录地址":
    "Sign-in address",
  "复制登录地址":
    "Copy sign-in address",
  "编辑":
    "Edit",
  "复制为新内容":
    "Duplicate as new",
  "删除":
    "Delete",
  "搜索筛选":
    "Search filters",
  // Remembered values in the detail view.
  "使用后在本机记住填写的值，下次自动填入；像密码、密钥的变量不会记住。":
    "The values you fill in are remembered on this device after use and filled in next time; variables that look like passwords or keys are not remembered.",
  "已填入上次使用的值，可以修改。":
    "Filled in with the values last used; you can change them.",
  "清除记住的值":
    "Clear remembered values",
  "不会记住":
    "Not remembered",
  "快捷键打开快捷搜索":
    "Shortcut opens quick search",
  "用快捷键显示窗口时，直接进入快捷搜索，可以马上输入。":
    "When the shortcut shows the window, it opens Quick Search, ready for typing.",
};

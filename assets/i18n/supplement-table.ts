// English forms of the fixed Chinese texts and notices of the views that
// the static and dynamic tables do not list (the guest and binding notices, the
// Teams view's composed parts); consulted after them.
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
  "位成员":
    "members",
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
};

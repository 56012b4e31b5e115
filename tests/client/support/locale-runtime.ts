import "../../../assets/i18n/runtime";

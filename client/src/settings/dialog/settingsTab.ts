export type SettingsTab = 'profile' | 'pc-eft' | 'map' | 'chat' | 'data' | 'se' | 'rights' | 'credits' | 'legal';

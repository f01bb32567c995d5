import { create } from 'zustand';

export type CreateChannelType = 'text' | 'voice';

export interface DialogState {
  showSettings: boolean;
  /** The profile editor. */
  showEditUsername: boolean;
  usernameInput: string;
  showCreateChannel: boolean;
  createChannelType: CreateChannelType;
  /** "" means no group. */
  createChannelGroupId: string;
  newChannelName: string;
  showReportBug: boolean;
  showKeyConfig: boolean;

  setShowSettings: (show: boolean) => void;
  setShowEditUsername: (show: boolean) => void;
  setUsernameInput: (value: string) => void;
  setShowCreateChannel: (show: boolean) => void;
  setNewChannelName: (value: string) => void;
  setShowReportBug: (show: boolean) => void;
  setShowKeyConfig: (show: boolean) => void;

  openSettings: () => void;
  openEditProfile: (name: string) => void;
  openCreateChannel: (type: CreateChannelType, groupId?: string | null) => void;
  openReportBug: () => void;
  openKeyConfig: () => void;
}

export function createDialogStore() {
  return create<DialogState>()((set) => ({
    showSettings: false,
    showEditUsername: false,
    usernameInput: '',
    showCreateChannel: false,
    createChannelType: 'text',
    createChannelGroupId: '',
    newChannelName: '',
    showReportBug: false,
    showKeyConfig: false,

    setShowSettings: (show) => set({ showSettings: show }),
    setShowEditUsername: (show) => set({ showEditUsername: show }),
    setUsernameInput: (value) => set({ usernameInput: value }),
    setShowCreateChannel: (show) => set({ showCreateChannel: show }),
    setNewChannelName: (value) => set({ newChannelName: value }),
    setShowReportBug: (show) => set({ showReportBug: show }),
    setShowKeyConfig: (show) => set({ showKeyConfig: show }),

    openSettings: () => set({ showSettings: true }),
    openEditProfile: (name) => set({ showEditUsername: true, usernameInput: name }),
    openCreateChannel: (type, groupId) =>
      set({
        showCreateChannel: true,
        createChannelType: type,
        createChannelGroupId: groupId || '',
        newChannelName: '',
      }),
    openReportBug: () => set({ showReportBug: true }),
    openKeyConfig: () => set({ showKeyConfig: true }),
  }));
}

export const useDialogStore = createDialogStore();
